#!/usr/bin/env node
'use strict';
// Runs the office site of the deployment test (nginx with the repository's site over TLS in
// front of two service instances, all on loopback) for a test of another program, such as the
// desktop program's. Prints one JSON line, {"url": …, "ca_file": …}, once the site answers, and
// stops everything when its standard input closes or it is sent SIGTERM.
//   node tools/office-site.js [--desk NAME:CLIENT_ID:SECRET]…

const fs = require('node:fs');
const path = require('node:path');
const { startSite } = require('../test/office-site');

async function main() {
  const desks = [];
  for (let i = 2; i < process.argv.length; i++) {
    if (process.argv[i] !== '--desk') throw new Error(`unknown argument: ${process.argv[i]}`);
    const [name, clientId, secret] = (process.argv[++i] || '').split(':');
    if (!name || !clientId || !secret) throw new Error('--desk NAME:CLIENT_ID:SECRET');
    desks.push({ name, clientId, secret });
  }
  const site = await startSite(desks.length ? { desks } : {});
  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    await site.stop();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  process.stdin.on('end', stop);
  process.stdin.resume();
  const caFile = path.join(site.dir, 'site.crt');
  if (!fs.existsSync(caFile)) throw new Error('no certificate');
  process.stdout.write(`${JSON.stringify({ url: `https://127.0.0.1:${site.port}`, ca_file: caFile })}\n`);
}

main().catch((e) => {
  process.stderr.write(`office-site: ${e.message}\n`);
  process.exit(1);
});
