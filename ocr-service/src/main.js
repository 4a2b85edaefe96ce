#!/usr/bin/env node
'use strict';
// yanming-ocr [--port N] [--parent PID]: the bundled offline recognition service, on 127.0.0.1
// only. The port opens at once; recognition requests wait until the models have loaded. With
// --parent, the service ends when that process (the program that started it) has gone, however
// it went: a program killed outright cannot stop its service itself.

const path = require('node:path');
const config = require('./config');

function usage() {
  return 'usage: yanming-ocr [--port N] [--parent PID]   (default port 17890; listens on 127.0.0.1 only;\n'
    + '       ends when process PID, its parent, has ended)\n';
}

function parseArgs(argv) {
  let port = config.DEFAULT_PORT;
  let parent;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    let v;
    if (a === '--parent') {
      const p = argv[++i];
      if (p === undefined || !/^\d+$/.test(p) || Number(p) < 1) return { error: `bad parent process: ${p}` };
      parent = Number(p);
      continue;
    }
    if (a === '--port' || a === '-p') v = argv[++i];
    else if (a.startsWith('--port=')) v = a.slice(7);
    else if (a === '--help' || a === '-h') return { help: true };
    else if (a === '--version') return { version: true };
    else return { error: `unknown argument: ${a}` };
    if (v === undefined || !/^\d+$/.test(v) || Number(v) < 1 || Number(v) > 65535) return { error: `bad port: ${v}` };
    port = Number(v);
  }
  return { port, parent };
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  if (args.help) { process.stdout.write(usage()); return; }
  if (args.version) { process.stdout.write(`yanming-ocr ${config.VERSION}\n`); return; }
  if (args.error) { process.stderr.write(`yanming-ocr: ${args.error}\n${usage()}`); process.exitCode = 2; return; }

  const { createService } = require('./server');
  const { Engine } = require('./engine');
  const engine = Engine.load();
  engine.catch((e) => process.stderr.write(`yanming-ocr: cannot load the recognition models: ${e.message}\n`));
  const server = createService({
    engine,
    onError: (e) => process.stderr.write(`yanming-ocr: ${e && e.stack ? e.stack : e}\n`),
  });
  server.on('error', (e) => {
    process.stderr.write(`yanming-ocr: cannot listen on ${config.HOST}:${args.port}: ${e.message}\n`);
    process.exit(1);
  });
  server.listen(args.port, config.HOST, () => {
    process.stdout.write(`yanming-ocr listening on http://${config.HOST}:${args.port} (${path.dirname(__dirname)})\n`);
  });
  // Requests still running are of a program that has gone: do not wait for them.
  const stop = () => {
    server.close(() => process.exit(0));
    if (server.closeAllConnections) server.closeAllConnections();
    setTimeout(() => process.exit(0), 500).unref();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  // An orphan is adopted by another process, so its parent id changes.
  if (args.parent !== undefined) {
    setInterval(() => { if (process.ppid !== args.parent) stop(); }, 500).unref();
  }
}

if (require.main === module) main();

module.exports = { parseArgs };
