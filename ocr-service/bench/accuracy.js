#!/usr/bin/env node
'use strict';
// Recognition benchmark: starts the service (src/main.js) as its own process, sends every
// picture of the card folder through both operations as the program sends them, and prints per
// field exact-match % and character accuracy %, the share of sides with every field right, the
// general operation's printed lines and program-side cuts, seconds per picture (median, p90) and
// the service's peak memory (VmHWM).
//
//   node bench/accuracy.js [--dir ../shared/cards] [--port 17991] [--limit N] [--verbose]

const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { CLIENT_ID, CLIENT_SECRET } = require('../src/config');
const { postForm, peakMb } = require('./client');

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : dflt;
};
const DIR = path.resolve(opt('--dir', path.join(__dirname, '..', '..', '..', 'shared', 'cards')));
const PORT = Number(opt('--port', 17991));
const post = (p, body, o) => postForm(PORT, p, body, o);
const LIMIT = Number(opt('--limit', 0));
const VERBOSE = args.includes('--verbose');

const FRONT = ['姓名', '性别', '民族', '出生', '住址', '公民身份号码'];
const BACK = ['签发机关', '签发日期', '失效日期'];

function editDistance(a, b) {
  a = [...a];
  b = [...b];
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const cur = [i];
    for (let j = 1; j <= b.length; j++)
      cur[j] = Math.min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    prev = cur;
  }
  return prev[b.length];
}

// The program's caption cuts of the general answer (its layout for general recognition).
function between(text, a, b) {
  const i = text.indexOf(a);
  if (i < 0) return '';
  const j = text.indexOf(b, i + a.length);
  return j < 0 ? '' : text.slice(i + a.length, j);
}
function afterLast(text, a) {
  const i = text.lastIndexOf(a);
  return i < 0 ? '' : text.slice(i + a.length);
}
function cutGeneral(lines, side) {
  const t = lines.map((l) => `${l}\r\n`).join('');
  const clean = (s) => s.split('\r\n').join('');
  if (side === 'front') {
    return {
      姓名: clean(between(t, '姓名', '性别')),
      性别: clean(between(t, '性别', '民族')),
      民族: clean(between(t, '民族', '出生')),
      出生: clean(between(t, '出生', '住址')),
      住址: clean(between(t, '住址', '公民身份')),
      公民身份号码: clean(afterLast(t, '号码')),
    };
  }
  return {
    签发机关: clean(between(t, '签发机关', '\r\n')),
    签发日期: clean(between(t, '有效期限', '-'))
      .split('.')
      .join(''),
    失效日期: clean(afterLast(t, '-')).split('.').join(''),
  };
}

const quantile = (xs, q) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  const n = s.length;
  return n ? (n % 2 ? s[n >> 1] : (s[n / 2 - 1] + s[n / 2]) / 2) : NaN;
};
const pct = (a, b) => (b ? ((100 * a) / b).toFixed(1) : '-');

async function waitForPort() {
  for (let i = 0; i < 200; i++) {
    try {
      await post('/notice', '', { raw: true });
      return;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error('service did not start');
}

// CPU seconds (user + system) the process has used so far.
function cpuSeconds(pid) {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(f[11]) + Number(f[12])) / 100; // utime, stime in clock ticks (100 a second)
  } catch {
    return NaN;
  }
}

async function main() {
  const child = spawn(process.execPath, [path.join(__dirname, '..', 'src', 'main.js'), '--port', String(PORT)], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  try {
    await waitForPort();
    const tok = await post(
      '/oauth/2.0/token',
      `grant_type=client_credentials&client_id=${CLIENT_ID}&client_secret=${CLIENT_SECRET}`,
    );
    const token = tok.access_token;
    // let the models finish loading before the clock runs
    await post('/rest/2.0/ocr/v1/general_basic', `access_token=${token}&image=`);
    const cpu0 = cpuSeconds(child.pid);
    const load0 = require('node:os').loadavg()[0];
    let files = fs
      .readdirSync(DIR)
      .filter((f) => /\.(jpe?g|png|bmp)$/i.test(f))
      .sort();
    if (LIMIT) files = files.filter((_, i) => i % Math.ceil(files.length / LIMIT) === 0);

    const stat = {}; // key -> { exact, n, ed, len }
    const add = (key, got, want) => {
      const s = (stat[key] ??= { exact: 0, n: 0, ed: 0, len: 0 });
      got = got ?? '';
      s.n++;
      s.exact += got === want ? 1 : 0;
      s.ed += Math.min(editDistance(got, want), [...want].length);
      s.len += [...want].length;
    };
    const sides = { front: [0, 0], back: [0, 0] },
      gsides = { front: [0, 0], back: [0, 0] };
    const times = { idcard: [], general: [] };
    const errors = [];
    let linesExact = 0;
    for (const f of files) {
      const truth = JSON.parse(fs.readFileSync(path.join(DIR, f.replace(/\.[^.]+$/, '.json')), 'utf8'));
      const side = truth.side;
      const b64 = fs
        .readFileSync(path.join(DIR, f))
        .toString('base64')
        .replace(/\+/g, '%2B')
        .replace(/\//g, '%2F')
        .replace(/=/g, '%3D');
      let t0 = process.hrtime.bigint();
      const r = await post('/rest/2.0/ocr/v1/idcard', `access_token=${token}&image=${b64}&id_card_side=${side}`);
      times.idcard.push(Number(process.hrtime.bigint() - t0) / 1e9);
      t0 = process.hrtime.bigint();
      const g = await post('/rest/2.0/ocr/v1/general_basic', `access_token=${token}&image=${b64}`);
      times.general.push(Number(process.hrtime.bigint() - t0) / 1e9);
      if (r.error_code) errors.push(`${f}: idcard ${r.error_code}`);
      if (g.error_code) errors.push(`${f}: general ${g.error_code}`);

      const keys = side === 'front' ? FRONT : BACK;
      let all = true;
      for (const k of keys) {
        const got = r.words_result?.[k]?.words ?? '';
        add(`${side} ${k}`, got, truth.fields[k]);
        if (got !== truth.fields[k]) {
          all = false;
          if (VERBOSE) console.log(`  ${f} ${k}: "${got}" want "${truth.fields[k]}"`);
        }
      }
      sides[side][0] += all ? 1 : 0;
      sides[side][1]++;

      const lines = (g.words_result || []).map((w) => w.words);
      const cardLines = lines.slice(-truth.printed_lines.length);
      if (JSON.stringify(cardLines) === JSON.stringify(truth.printed_lines)) linesExact++;
      else if (VERBOSE) console.log(`  ${f} general: ${JSON.stringify(cardLines)}`);
      add('general printed lines', cardLines.join('\n'), truth.printed_lines.join('\n'));
      const cut = cutGeneral(lines, side);
      let gall = true;
      for (const k of keys) {
        const want = k === '出生' ? truth.fields['出生_printed'] : truth.fields[k];
        add(`general-cut ${side} ${k}`, cut[k], want);
        if (cut[k] !== want) gall = false;
      }
      gsides[side][0] += gall ? 1 : 0;
      gsides[side][1]++;
    }

    const out = [];
    out.push(`pictures: ${files.length} from ${DIR}`);
    out.push('');
    out.push('identity-card operation               exact %   char acc %');
    for (const [k, s] of Object.entries(stat)) {
      if (k.startsWith('general')) continue;
      out.push(
        `  ${k.padEnd(34 - (k.match(/[^\x00-\xff]/g) || []).length)} ${pct(s.exact, s.n).padStart(7)}   ${pct(s.len - s.ed, s.len).padStart(9)}`,
      );
    }
    out.push(
      `  fronts with every field right: ${pct(sides.front[0], sides.front[1])} % (${sides.front[0]}/${sides.front[1]})`,
    );
    out.push(
      `  backs with every field right:  ${pct(sides.back[0], sides.back[1])} % (${sides.back[0]}/${sides.back[1]})`,
    );
    out.push('');
    out.push("general operation (the program's caption cuts)");
    for (const [k, s] of Object.entries(stat)) {
      if (!k.startsWith('general-cut')) continue;
      out.push(
        `  ${k.padEnd(34 - (k.match(/[^\x00-\xff]/g) || []).length)} ${pct(s.exact, s.n).padStart(7)}   ${pct(s.len - s.ed, s.len).padStart(9)}`,
      );
    }
    const pl = stat['general printed lines'];
    out.push(
      `  card printed lines exactly right: ${pct(linesExact, files.length)} %, character accuracy ${pct(pl.len - pl.ed, pl.len)} %`,
    );
    out.push(
      `  fronts with every cut right: ${pct(gsides.front[0], gsides.front[1])} %, backs: ${pct(gsides.back[0], gsides.back[1])} %`,
    );
    out.push('');
    for (const k of ['idcard', 'general']) {
      out.push(
        `seconds per picture, ${k.padEnd(8)} median ${median(times[k]).toFixed(3)}  p90 ${quantile(times[k], 0.9).toFixed(3)}  max ${Math.max(...times[k]).toFixed(3)}`,
      );
    }
    out.push(
      `service CPU seconds per picture and operation: ${((cpuSeconds(child.pid) - cpu0) / (2 * files.length)).toFixed(3)}` +
        ` (load average before ${load0.toFixed(2)}, after ${require('node:os').loadavg()[0].toFixed(2)}, ${require('node:os').cpus().length} cores)`,
    );
    out.push(`service peak memory (VmHWM): ${peakMb(child.pid).toFixed(0)} MB`);
    if (errors.length) out.push(`error answers: ${errors.length}: ${errors.slice(0, 10).join('; ')}`);
    console.log(out.join('\n'));
  } finally {
    child.kill('SIGTERM');
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
