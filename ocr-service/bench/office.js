'use strict';
// Office throughput: 8 desks posting cards at once through the repository's nginx site (TLS,
// least_conn) against 1 and 2 service instances, each instance pinned to a core of its own as
// the systemd deployment runs one per core; and, for reference, 1 instance free to use every
// core. The configurations take turns, round after round, so that a busy machine slows them
// alike. "cores obtained" (CPU seconds the instances used per second) tells whether the figures
// show the instances or the share of a busy machine they were given. Needs nginx, openssl and
// taskset.
//   node bench/office.js [--rounds N] [--requests N per client]

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startSite } = require('../test/office-site');

const CARDS = path.join(__dirname, '..', '..', '..', 'shared', 'cards');
const CLIENTS = 8;

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
}

function pictures() {
  const dir = fs.existsSync(CARDS) ? CARDS : path.join(__dirname, '..', 'test', 'fixtures');
  return fs
    .readdirSync(dir)
    .filter((f) => /^(front|back)_\d+\.jpg$/.test(f))
    .sort()
    .slice(0, 16)
    .map((f) => ({
      side: f.startsWith('front') ? 'front' : 'back',
      b64: encodeURIComponent(fs.readFileSync(path.join(dir, f)).toString('base64')),
    }));
}

const DESKS = Array.from({ length: CLIENTS }, (_, i) => `desk${i + 1}`);

async function tokensOf(site) {
  const tokens = [];
  for (const name of DESKS) {
    const d = site.desks[name];
    const r = await site.request('/oauth/2.0/token', {
      body: `grant_type=client_credentials&client_id=${d.clientId}&client_secret=${d.secret}`,
    });
    if (r.status !== 200) throw new Error(`no token: ${r.body}`);
    tokens.push(r.json.access_token);
  }
  return tokens;
}

// CPU seconds the instances have used so far (user + system), from /proc.
function cpuSeconds(site) {
  const tick = 100; // USER_HZ on Linux
  return site.instances.reduce((sum, inst) => {
    const fields = fs
      .readFileSync(`/proc/${inst.child.pid}/stat`, 'utf8')
      .replace(/^.*\) /, '')
      .split(' ');
    return sum + (Number(fields[11]) + Number(fields[12])) / tick;
  }, 0);
}

// Each client posts `count` cards one after the other. Answers requests per second and the
// median seconds per request; any failed answer stops the benchmark.
async function run(site, tokens, pics, count) {
  const times = [];
  const cpu0 = cpuSeconds(site);
  const t0 = process.hrtime.bigint();
  await Promise.all(
    tokens.map(async (token, c) => {
      for (let i = 0; i < count; i++) {
        const pic = pics[(c * count + i) % pics.length];
        const s = process.hrtime.bigint();
        const r = await site.request(`/rest/2.0/ocr/v1/idcard?access_token=${token}`, {
          body: `id_card_side=${pic.side}&image=${pic.b64}`,
        });
        if (r.status !== 200 || !r.json || r.json.error_code)
          throw new Error(`failed: ${r.status} ${r.body.slice(0, 200)}`);
        times.push(Number(process.hrtime.bigint() - s) / 1e9);
      }
    }),
  );
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  times.sort((a, b) => a - b);
  return {
    rate: times.length / seconds,
    median: times[Math.floor(times.length / 2)],
    cpu: (cpuSeconds(site) - cpu0) / times.length,
  };
}

async function main() {
  const rounds = option('--rounds', 2);
  const count = option('--requests', 6);
  const pics = pictures();
  const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  const configs = [
    { name: '1 instance, 1 core', instances: 1, cpus: [0] },
    { name: `2 instances, 1 core each`, instances: 2, cpus: [0, 1 % cores] },
    { name: `1 instance, ${cores} cores`, instances: 1, cpus: [] },
  ];
  const results = new Map(configs.map((c) => [c.name, []]));
  console.log(
    `${CLIENTS} clients x ${count} cards each, ${rounds} rounds, ${cores} cores, load ${os.loadavg()[0].toFixed(1)} before`,
  );
  for (let r = 0; r < rounds; r++) {
    for (const c of configs) {
      const site = await startSite({ instances: c.instances, cpus: c.cpus, desks: DESKS });
      try {
        const tokens = await tokensOf(site);
        await run(site, tokens.slice(0, 2 * c.instances), pics, 1); // warm every instance
        const res = await run(site, tokens, pics, count);
        results.get(c.name).push(res);
        console.log(
          `round ${r + 1}  ${c.name.padEnd(26)} ${res.rate.toFixed(2)} requests/s, median ${res.median.toFixed(2)} s, ` +
            `${res.cpu.toFixed(2)} CPU s a card, ${(res.rate * res.cpu).toFixed(2)} cores obtained`,
        );
      } finally {
        await site.stop();
      }
    }
  }
  const mean = (name) => results.get(name).reduce((s, x) => s + x.rate, 0) / rounds;
  const base = mean(configs[0].name);
  console.log(`\nmean over rounds (ratio to 1 instance on 1 core), load ${os.loadavg()[0].toFixed(1)} after:`);
  for (const c of configs)
    console.log(`  ${c.name.padEnd(26)} ${mean(c.name).toFixed(2)} requests/s  ${(mean(c.name) / base).toFixed(2)}x`);
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
