#!/usr/bin/env node
'use strict';
// Accuracy and speed per picture condition, this service side by side with another copy of it
// (an older commit checked out elsewhere), both started as their own processes and sent the same
// pictures one after the other, alternating which goes first.
//
//   node bench/photos.js [--photos ../shared/photos] [--cards ../shared/cards] [--per N]
//                        [--base /path/to/other/ocr-service] [--only cond1,cond2] [--same-env]
//                        [--repeat N]
//
// Per condition: fronts with every field right (of all fronts, and of those whose name the
// recogniser's character list can spell), backs with every field right, per-field exact %, and
// seconds per picture (median, p90) of each service. With --repeat N every picture is sent N times
// to each service, the services still taking turns, and its time is the median of its N: on a
// shared machine one slow moment then moves no median.

const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { CLIENT_ID, CLIENT_SECRET } = require('../src/config');
const { modelPaths } = require('../src/engine');
const { postForm: post, peakMb } = require('./client');

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : dflt;
};
const SHARED = path.join(__dirname, '..', '..', '..', 'shared');
const PHOTOS = path.resolve(opt('--photos', path.join(SHARED, 'photos')));
const CARDS = path.resolve(opt('--cards', path.join(SHARED, 'cards')));
const PER = Number(opt('--per', 0)); // pictures per condition (0: all)
const BASE = opt('--base', '');
const ONLY = opt('--only', '');
const REPEAT = Math.max(1, Number(opt('--repeat', 1)));

const FRONT = ['姓名', '性别', '民族', '出生', '住址', '公民身份号码'];
const BACK = ['签发机关', '签发日期', '失效日期'];
const KEYS = new Set(fs.readFileSync(modelPaths().keys, 'utf8').split(/\r?\n/));

// Each service runs as its launcher starts it: this one's launcher limits the C library to two
// heaps (MALLOC_ARENA_MAX), the older one's did not; --same-env gives both this one's setting.
async function start(dir, port, own) {
  const env = { ...process.env, ORT_DISABLE_TELEMETRY: '1' };
  if (own || args.includes('--same-env')) env.MALLOC_ARENA_MAX = '2';
  // the services' own request logs are left out
  const child = spawn(process.execPath, [path.join(dir, 'src', 'main.js'), '--port', String(port)], {
    stdio: 'ignore',
    env,
  });
  const grant = `grant_type=client_credentials&client_id=${CLIENT_ID}&client_secret=${CLIENT_SECRET}`;
  for (let i = 0; i < 300; i++) {
    try {
      const token = (await post(port, '/oauth/2.0/token', grant)).access_token;
      await post(port, '/rest/2.0/ocr/v1/general_basic', `access_token=${token}&image=`); // models loaded
      return { child, port, token };
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error(`${dir} did not start`);
}

function pictures() {
  const sets = [];
  const list = (dir) =>
    fs
      .readdirSync(dir)
      .filter((f) => /\.(jpe?g|png|bmp)$/i.test(f))
      .sort();
  const pick = (files) => {
    if (!PER) return files;
    const fronts = files.filter((f) => f.startsWith('front')),
      backs = files.filter((f) => f.startsWith('back'));
    const every = (xs) =>
      xs.filter((_, i) => i % Math.max(1, Math.floor(xs.length / (PER / 2))) === 0).slice(0, Math.ceil(PER / 2));
    return every(fronts).concat(every(backs));
  };
  sets.push(['clean cards', CARDS, pick(list(CARDS))]);
  for (const cond of fs
    .readdirSync(PHOTOS)
    .filter((d) => fs.statSync(path.join(PHOTOS, d)).isDirectory())
    .sort()) {
    sets.push([cond, path.join(PHOTOS, cond), pick(list(path.join(PHOTOS, cond)))]);
  }
  return ONLY ? sets.filter(([c]) => ONLY.split(',').includes(c)) : sets;
}

const quantile = (xs, q) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const median = (xs) => quantile(xs, 0.5);
const pct = (a, b) => (b ? `${((100 * a) / b).toFixed(0)}%` : '-');

async function main() {
  const services = [['this', path.join(__dirname, '..')]];
  if (BASE) services.push(['base', path.resolve(BASE)]);
  const running = [];
  for (const [i, [, dir]] of services.entries()) running.push(await start(dir, 17995 + i, i === 0));
  try {
    const rows = [];
    let flip = false;
    for (const [cond, dir, files] of pictures()) {
      const st = services.map(() => ({
        front: 0,
        frontSpell: 0,
        back: 0,
        fields: {},
        times: [],
        errors: 0,
        blurred: 0,
      }));
      let fronts = 0,
        frontsSpell = 0,
        backs = 0;
      for (const f of files) {
        const truth = JSON.parse(fs.readFileSync(path.join(dir, f.replace(/\.[^.]+$/, '.json')), 'utf8'));
        const side = truth.side;
        const spell = side === 'front' && [...truth.fields['姓名']].every((ch) => KEYS.has(ch));
        if (side === 'front') {
          fronts++;
          if (spell) frontsSpell++;
        } else backs++;
        const body = `id_card_side=${side}&image=${encodeURIComponent(fs.readFileSync(path.join(dir, f)).toString('base64'))}`;
        const order = services.map((_, i) => i);
        if (flip) order.reverse();
        flip = !flip;
        const answers = [],
          times = services.map(() => []);
        for (let n = 0; n < REPEAT; n++) {
          for (const i of order) {
            const s = running[i];
            const t0 = process.hrtime.bigint();
            const r = await post(s.port, '/rest/2.0/ocr/v1/idcard', `access_token=${s.token}&${body}`);
            times[i].push(Number(process.hrtime.bigint() - t0) / 1e9);
            answers[i] ??= r;
          }
        }
        for (const i of order) {
          const r = answers[i];
          st[i].times.push(median(times[i]));
          if (r.error_code) st[i].errors++;
          if (r.image_status === 'blurred') st[i].blurred++;
          let all = true;
          for (const k of side === 'front' ? FRONT : BACK) {
            const ok = (r.words_result?.[k]?.words ?? '') === truth.fields[k];
            const fs_ = (st[i].fields[k] ??= [0, 0]);
            fs_[0] += ok ? 1 : 0;
            fs_[1]++;
            if (!ok) all = false;
            if (!ok && args.includes('--verbose'))
              console.log(
                `  ${services[i][0]} ${cond}/${f} ${k}: "${r.words_result?.[k]?.words ?? r.error_code}" want "${truth.fields[k]}"`,
              );
          }
          if (side === 'front') {
            st[i].front += all;
            if (spell) st[i].frontSpell += all;
          } else st[i].back += all;
        }
      }
      rows.push({ cond, fronts, frontsSpell, backs, st });
      const line = st.map(
        (s, i) =>
          `${services[i][0]}: fronts ${pct(s.front, fronts)} (spellable ${pct(s.frontSpell, frontsSpell)}) backs ${pct(s.back, backs)} median ${median(s.times).toFixed(2)} s p90 ${quantile(s.times, 0.9).toFixed(2)} s, answered blurred ${s.blurred}`,
      );
      console.log(`${cond} (${fronts} fronts, ${frontsSpell} spellable, ${backs} backs): ${line.join(' | ')}`);
    }
    console.log(
      '\n| condition | service | fronts all right | spellable fronts | backs | median s | p90 s | ratio of medians |',
    );
    console.log('|---|---|---|---|---|---|---|---|');
    for (const r of rows) {
      r.st.forEach((s, i) => {
        const ratio = i === 0 && r.st[1] ? (median(s.times) / median(r.st[1].times)).toFixed(2) : '';
        console.log(
          `| ${r.cond} | ${services[i][0]} | ${pct(s.front, r.fronts)} | ${pct(s.frontSpell, r.frontsSpell)} | ${pct(s.back, r.backs)} | ${median(s.times).toFixed(2)} | ${quantile(s.times, 0.9).toFixed(2)} | ${ratio} |`,
        );
      });
    }
    console.log('\nper-field exact (this service), by condition:');
    const fields = FRONT.concat(BACK);
    console.log(`| condition | ${fields.join(' | ')} |`);
    console.log(`|---|${fields.map(() => '---').join('|')}|`);
    for (const r of rows)
      console.log(
        `| ${r.cond} | ${fields
          .map((k) => {
            const v = r.st[0].fields[k];
            return v ? pct(v[0], v[1]) : '-';
          })
          .join(' | ')} |`,
      );
    for (const [i, s] of running.entries()) {
      console.log(`peak memory (VmHWM) of ${services[i][0]}: ${peakMb(s.child.pid).toFixed(0)} MB`);
    }
  } finally {
    for (const s of running) s.child.kill('SIGTERM');
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
