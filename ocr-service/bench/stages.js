#!/usr/bin/env node
'use strict';
// Where a request's time goes: the models' own runs against the service's own pipeline (decoding,
// finding and flattening the card, cutting lines, decoding the model's output, the form), per
// picture condition, for this service and another copy of it (an older commit checked out
// elsewhere) side by side in one process, one run, taking turns. Every answer of the two is
// compared: a field read differently is listed. The pipeline is also split into its stages:
// decoding the picture, finding and flattening the card, the detector's input and boxes, and the
// rest.
//
//   node bench/stages.js [--base /path/to/other/ocr-service] [--cards ../shared/cards]
//                        [--photos ../shared/photos] [--photos2 /tmp/photos2] [--per N]
//                        [--repeat N] [--only cond1,cond2] [--misses]
//
// With --misses every field this service reads wrong is listed, with what the card says.
//
// A base to compare with, from a commit of this repository (the service reads its version from the
// CMakeLists.txt beside it, and takes this one's packages):
//
//   git archive COMMIT CMakeLists.txt ocr-service | tar -x -C /tmp/base
//   ln -s "$PWD/node_modules" /tmp/base/ocr-service/node_modules
//
// Both services listen on 127.0.0.1 inside this process. A request's server time runs from its
// head arriving to its answer sent (form, decode, recognition, answer); the round trip adds the
// client's own work and the loopback. The models' time is what their sessions' run() took; the
// pipeline is the rest of the server time, and its share the rest over the server time.

const fs = require('node:fs');
const path = require('node:path');
const { postForm } = require('./client');

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : dflt;
};
const SHARED = path.join(__dirname, '..', '..', '..', 'shared');
const CARDS = path.resolve(opt('--cards', path.join(SHARED, 'cards')));
const PHOTOS = path.resolve(opt('--photos', path.join(SHARED, 'photos')));
const PHOTOS2 = opt('--photos2', '');
const BASE = opt('--base', '');
const PER = Number(opt('--per', 0));
const REPEAT = Math.max(1, Number(opt('--repeat', 1)));
const ONLY = opt('--only', '');
const MISSES = args.includes('--misses');

const FRONT = ['姓名', '性别', '民族', '出生', '住址', '公民身份号码'];
const BACK = ['签发机关', '签发日期', '失效日期'];

const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length ? s[s.length >> 1] : NaN;
};

// Stages of the pipeline timed apart, by the module functions that do them.
const STAGES = {
  decode: [['decode', 'decodePicture']],
  card: [
    ['card', 'findCardQuads'],
    ['card', 'flattenCard'],
    ['card', 'turnPicture'],
  ],
  detector: [
    ['detect', 'prepareDet'],
    ['detect', 'extractBoxes'],
  ],
};

// A service of the copy in `dir`, its sessions' run() timed into `clock.models` and the stages
// above into `clock.stages`. The stages' functions are wrapped before the modules that use them
// are loaded (they take them by name when they load).
async function startService(dir, port) {
  const clock = {
    server: 0,
    models: 0,
    model: { det: 0, rec: 0, cls: 0 },
    stages: Object.fromEntries(Object.keys(STAGES).map((k) => [k, 0])),
  };
  for (const [stage, fns] of Object.entries(STAGES))
    for (const [mod, name] of fns) {
      const m = require(path.join(dir, 'src', mod));
      const fn = m[name];
      m[name] = function (...a) {
        const t0 = process.hrtime.bigint();
        const done = () => (clock.stages[stage] += Number(process.hrtime.bigint() - t0) / 1e6);
        const r = fn.apply(this, a);
        if (r && typeof r.then === 'function') return r.finally(done);
        done();
        return r;
      };
    }
  const { createService } = require(path.join(dir, 'src', 'server'));
  const { Engine } = require(path.join(dir, 'src', 'engine'));
  const { CLIENT_ID, CLIENT_SECRET } = require(path.join(dir, 'src', 'config'));
  const engine = await Engine.load();
  for (const name of Object.keys(clock.model)) {
    const s = engine[name];
    const run = s.run.bind(s);
    s.run = async (...a) => {
      const t0 = process.hrtime.bigint();
      try {
        return await run(...a);
      } finally {
        const ms = Number(process.hrtime.bigint() - t0) / 1e6;
        clock.models += ms;
        clock.model[name] += ms;
      }
    };
  }
  const server = createService({ engine });
  // the server's own time on a request, from its head arriving to its answer sent: the client's
  // work (in this same process) and the loopback are not the service's
  server.prependListener('request', (req, res) => {
    const t0 = process.hrtime.bigint();
    res.on('finish', () => (clock.server += Number(process.hrtime.bigint() - t0) / 1e6));
  });
  await new Promise((r) => server.listen(port, '127.0.0.1', r));
  const grant = `grant_type=client_credentials&client_id=${CLIENT_ID}&client_secret=${CLIENT_SECRET}`;
  const token = (await postForm(port, '/oauth/2.0/token', grant)).access_token;
  return { server, port, token, clock };
}

function pictureSets() {
  const list = (dir) =>
    fs
      .readdirSync(dir)
      .filter((f) => /\.(jpe?g|png|bmp)$/i.test(f))
      .sort();
  const pick = (files) => {
    if (!PER) return files;
    const fronts = files.filter((f) => f.startsWith('front')),
      backs = files.filter((f) => f.startsWith('back'));
    const every = (xs) => xs.filter((_, i) => i % Math.max(1, Math.floor((2 * xs.length) / PER)) === 0);
    return every(fronts)
      .slice(0, Math.ceil(PER / 2))
      .concat(every(backs).slice(0, Math.ceil(PER / 2)));
  };
  const conditions = (root, tag) =>
    fs
      .readdirSync(root)
      .filter((d) => fs.statSync(path.join(root, d)).isDirectory())
      .sort()
      .map((d) => [`${tag}${d}`, path.join(root, d), pick(list(path.join(root, d)))]);
  const sets = [['clean cards', CARDS, pick(list(CARDS))], ...conditions(PHOTOS, '')];
  if (PHOTOS2) sets.push(...conditions(path.resolve(PHOTOS2), '2:'));
  return ONLY ? sets.filter(([c]) => ONLY.split(',').some((o) => c.includes(o))) : sets;
}

// What an answer says, its boxes aside (a box may move by a pixel where the card is placed
// slightly differently; the words may not change).
function reading(r) {
  const words = {};
  for (const [k, v] of Object.entries(r.words_result ?? {})) words[k] = v.words;
  return JSON.stringify({ e: r.error_code, s: r.image_status, t: r.idcard_number_type, words });
}

async function main() {
  const dirs = [['this', path.join(__dirname, '..')]];
  if (BASE) dirs.push(['base', path.resolve(BASE)]);
  const services = [];
  for (const [i, [, dir]] of dirs.entries()) services.push(await startService(dir, 17970 + i));
  const keys = new Set(
    fs.readFileSync(require(path.join(__dirname, '..', 'src', 'engine')).modelPaths().keys, 'utf8').split(/\r?\n/),
  );
  const rows = [];
  const changed = [];
  const misses = [];
  let flip = false;
  try {
    for (const [cond, dir, files] of pictureSets()) {
      const st = services.map(() => ({
        total: [],
        server: [],
        models: [],
        stages: [],
        front: 0,
        frontSpell: 0,
        back: 0,
      }));
      let fronts = 0,
        spellable = 0,
        backs = 0;
      for (const f of files) {
        const truth = JSON.parse(fs.readFileSync(path.join(dir, f.replace(/\.[^.]+$/, '.json')), 'utf8'));
        const body = `id_card_side=${truth.side}&image=${encodeURIComponent(fs.readFileSync(path.join(dir, f)).toString('base64'))}`;
        const spell = truth.side === 'front' && [...truth.fields['姓名']].every((ch) => keys.has(ch));
        if (truth.side === 'front') {
          fronts++;
          if (spell) spellable++;
        } else backs++;
        const order = services.map((_, i) => i);
        if ((flip = !flip)) order.reverse();
        const answers = [],
          total = services.map(() => []),
          server = services.map(() => []),
          models = services.map(() => []),
          stages = services.map(() => []);
        for (let n = 0; n < REPEAT; n++) {
          for (const i of order) {
            const s = services[i];
            const m0 = s.clock.models,
              v0 = s.clock.server,
              s0 = { ...s.clock.stages },
              each0 = { ...s.clock.model };
            const t0 = process.hrtime.bigint();
            const r = await postForm(s.port, '/rest/2.0/ocr/v1/idcard', `access_token=${s.token}&${body}`);
            total[i].push(Number(process.hrtime.bigint() - t0) / 1e6);
            server[i].push(s.clock.server - v0);
            models[i].push(s.clock.models - m0);
            stages[i].push({
              ...Object.fromEntries(Object.keys(s0).map((k) => [k, s.clock.stages[k] - s0[k]])),
              ...Object.fromEntries(Object.keys(each0).map((k) => [`model ${k}`, s.clock.model[k] - each0[k]])),
            });
            answers[i] ??= r;
          }
        }
        services.forEach((_, i) => {
          // the run whose whole time is the median, with its own models' time
          const k = total[i].indexOf(median(total[i]));
          st[i].total.push(total[i][k]);
          st[i].server.push(server[i][k]);
          st[i].models.push(models[i][k]);
          st[i].stages.push(stages[i][k]);
          const r = answers[i];
          const wrong = (truth.side === 'front' ? FRONT : BACK).filter(
            (name) => (r.words_result?.[name]?.words ?? '') !== truth.fields[name],
          );
          const right = wrong.length === 0;
          if (MISSES && i === 0 && !right)
            misses.push(
              `${cond}/${f}: ${wrong.map((n) => `${n} ${r.words_result?.[n]?.words ?? ''} (${truth.fields[n]})`).join(', ')}`,
            );
          if (truth.side === 'front') {
            st[i].front += right;
            if (spell) st[i].frontSpell += right;
          } else st[i].back += right;
        });
        if (answers[1] && reading(answers[0]) !== reading(answers[1]))
          changed.push(`${cond}/${f}\n    this ${reading(answers[0])}\n    base ${reading(answers[1])}`);
      }
      rows.push({ cond, fronts, spellable, backs, st });
      process.stderr.write(`${cond} done\n`);
    }
  } finally {
    for (const s of services) s.server.close();
  }
  const pct = (a, b) => (b ? `${Math.round((100 * a) / b)}%` : '-');
  console.log(`${REPEAT} run(s) a picture, medians per condition, ms`);
  console.log(
    '| condition | service | pictures | round trip ms | server ms | models ms | pipeline ms | pipeline share | vs base | spellable fronts | backs |',
  );
  console.log('|---|---|---|---|---|---|---|---|---|---|---|');
  for (const r of rows) {
    r.st.forEach((s, i) => {
      const trip = median(s.total),
        whole = median(s.server),
        mod = median(s.models);
      // the pipeline per picture, then its median: a picture's own share, not a mix of two
      const own = median(s.server.map((t, k) => t - s.models[k]));
      const share = median(s.server.map((t, k) => (t - s.models[k]) / t));
      const vs = i === 0 && r.st[1] ? (whole / median(r.st[1].server)).toFixed(2) : '';
      console.log(
        `| ${r.cond} | ${dirs[i][0]} | ${s.total.length} | ${trip.toFixed(0)} | ${whole.toFixed(0)} | ${mod.toFixed(0)} | ${own.toFixed(0)} | ${(100 * share).toFixed(0)}% | ${vs} | ${pct(s.frontSpell, r.spellable)} | ${pct(s.back, r.backs)} |`,
      );
    });
  }
  const names = Object.keys(STAGES);
  const models = ['model det', 'model rec', 'model cls'];
  console.log(
    '\nthe models and the pipeline by stage, medians per condition, ms ("rest": form, line cuts, CTC, fields, answer)',
  );
  console.log(`| condition | service | ${models.concat(names).join(' | ')} | rest |`);
  console.log(
    `|---|---|${models
      .concat(names)
      .map(() => '---|')
      .join('')}---|`,
  );
  for (const r of rows)
    r.st.forEach((s, i) => {
      const of = (k) => median(s.stages.map((x) => x[k]));
      const rest = median(s.server.map((t, n) => t - s.models[n] - names.reduce((a, k) => a + s.stages[n][k], 0)));
      console.log(
        `| ${r.cond} | ${dirs[i][0]} | ${models
          .concat(names)
          .map((k) => of(k).toFixed(0))
          .join(' | ')} | ${rest.toFixed(0)} |`,
      );
    });
  if (BASE) {
    console.log(`\nanswers read differently from base: ${changed.length}`);
    for (const c of changed) console.log(`  ${c}`);
  }
  if (MISSES) {
    console.log(`\nfields read wrong (what the card says): ${misses.length} pictures`);
    for (const m of misses) console.log(`  ${m}`);
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
