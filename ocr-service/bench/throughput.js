#!/usr/bin/env node
'use strict';
// Throughput under load: the service in its own process, 1, 2, 4 and 8 clients each posting
// identity-card pictures one after the other; pictures a second, median and p90 seconds per
// answer, and the service's peak memory (VmHWM).
//
//   node bench/throughput.js [--pictures N] [--concurrency N] [--clients 1,2,4,8] [--dir ../shared/photos/a_perspective]
//
// --concurrency sets how many recognitions the service runs at once (default: its own choice).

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
const DIR = path.resolve(opt('--dir', path.join(__dirname, '..', '..', '..', 'shared', 'photos', 'a_perspective')));
const PICTURES = Number(opt('--pictures', 16)); // answers per level
const CLIENTS = opt('--clients', '1,2,4,8').split(',').map(Number);
const CONCURRENCY = opt('--concurrency', '');
const PORT = Number(opt('--port', 17993));
const post = (p, body, o) => postForm(PORT, p, body, o);

const quantile = (xs, q) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

// The service as the launcher starts it, with the concurrency given when one is.
const SERVICE = `
  const { createService } = require(${JSON.stringify(path.join(__dirname, '..', 'src', 'server'))});
  const { Engine } = require(${JSON.stringify(path.join(__dirname, '..', 'src', 'engine'))});
  const c = Number(process.argv[1]) || undefined;
  createService({ engine: Engine.load(), concurrency: c }).listen(${PORT}, '127.0.0.1');
`;

async function main() {
  const child = spawn(process.execPath, [...process.execArgv, '-e', SERVICE, CONCURRENCY || '0'], {
    stdio: 'ignore',
    env: { ...process.env, ORT_DISABLE_TELEMETRY: '1', MALLOC_ARENA_MAX: '2' /* as the launchers start it */ },
  });
  try {
    let token;
    for (let i = 0; i < 300 && !token; i++) {
      try {
        token = (
          await post(
            '/oauth/2.0/token',
            `grant_type=client_credentials&client_id=${CLIENT_ID}&client_secret=${CLIENT_SECRET}`,
          )
        ).access_token;
      } catch {
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    await post('/rest/2.0/ocr/v1/general_basic', `access_token=${token}&image=`);
    const files = fs
      .readdirSync(DIR)
      .filter((f) => /\.jpe?g$/i.test(f))
      .sort();
    const bodies = files.map((f) => {
      const side = JSON.parse(fs.readFileSync(path.join(DIR, f.replace(/\.[^.]+$/, '.json')), 'utf8')).side;
      return `access_token=${token}&id_card_side=${side}&image=${encodeURIComponent(fs.readFileSync(path.join(DIR, f)).toString('base64'))}`;
    });
    console.log(
      `${PICTURES} pictures per level from ${DIR}, service concurrency ${CONCURRENCY || 'default'}, load average ${require('node:os').loadavg()[0].toFixed(1)}`,
    );
    console.log('| clients | pictures/s | vs 1 client | median s | p90 s | errors |');
    console.log('|---|---|---|---|---|---|');
    let single = null;
    for (const n of CLIENTS) {
      let next = 0,
        errors = 0;
      const times = [];
      const t0 = process.hrtime.bigint();
      await Promise.all(
        Array.from({ length: n }, async () => {
          while (next < PICTURES) {
            const i = next++;
            const s = process.hrtime.bigint();
            const r = await post('/rest/2.0/ocr/v1/idcard', bodies[i % bodies.length]);
            times.push(Number(process.hrtime.bigint() - s) / 1e9);
            if (r.error_code) errors++;
          }
        }),
      );
      const rate = PICTURES / (Number(process.hrtime.bigint() - t0) / 1e9);
      single ??= rate;
      console.log(
        `| ${n} | ${rate.toFixed(2)} | ${(rate / single).toFixed(2)} | ${quantile(times, 0.5).toFixed(2)} | ${quantile(times, 0.9).toFixed(2)} | ${errors} |`,
      );
    }
    console.log(`service peak memory (VmHWM): ${peakMb(child.pid).toFixed(0)} MB`);
  } finally {
    child.kill('SIGTERM');
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
