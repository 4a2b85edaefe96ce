#!/usr/bin/env node
'use strict';
// yanming-ocr: the offline recognition service. By default it is the program's bundled service,
// on 127.0.0.1 only. The port opens at once; recognition requests wait until the models have
// loaded. With --parent, the service ends when that process (the program that started it) has
// gone, however it went: a program killed outright cannot stop its service itself.
// For an office (one service for several desks, behind nginx) it takes desk keys and a signing
// key file, and may then listen on another address; see deploy/README.md.

// The runtime's runs, libvips and file reads share Node's worker threads, and every thread that
// allocates gets a heap of its own from the C library that it never hands back: no more workers
// than cores (the default is four), read before the first task starts them.
process.env.UV_THREADPOOL_SIZE ??= String(Math.max(2, require('node:os').availableParallelism()));

const path = require('node:path');
const config = require('./config');
const { parseListen, isLoopbackHost, trackRequests, drain } = require('./lifecycle');

// Requests in flight get this long to finish after SIGTERM (systemd's stop time-out is longer).
const DRAIN_MS = 30000;

function usage() {
  return (
    'usage: yanming-ocr [--port N | --listen ADDR:PORT] [--parent PID]\n' +
    '                   [--desks FILE --signing-key FILE]\n' +
    '       yanming-ocr --new-desk NAME\n' +
    '  --port N            listen on 127.0.0.1:N (default 17890)\n' +
    '  --listen ADDR:PORT  listen on ADDR; any address but loopback needs --desks\n' +
    '  --parent PID        end when process PID, the program that started it, has ended\n' +
    '  --desks FILE        desk keys, one JSON object a line; read again on SIGHUP\n' +
    '  --signing-key FILE  the keys that sign tokens, the first signs; read again on SIGHUP\n' +
    "  --new-desk NAME     print a new desk's keys-file line (its credentials on stderr)\n"
  );
}

function parseArgs(argv) {
  const args = { host: config.HOST, port: config.DEFAULT_PORT };
  const value = (i, name) => {
    const v = argv[i];
    return v === undefined || v === '' ? { error: `${name} needs a value` } : { v };
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--help' || a === '-h') return { help: true };
    if (a === '--version') return { version: true };
    if (a === '--parent') {
      const p = argv[++i];
      if (p === undefined || !/^\d+$/.test(p) || Number(p) < 1) return { error: `bad parent process: ${p}` };
      args.parent = Number(p);
    } else if (a === '--port' || a === '-p' || a.startsWith('--port=')) {
      const v = a.startsWith('--port=') ? a.slice(7) : argv[++i];
      if (v === undefined || !/^\d+$/.test(v) || Number(v) < 1 || Number(v) > 65535) return { error: `bad port: ${v}` };
      args.port = Number(v);
    } else if (a === '--listen') {
      const l = parseListen(argv[++i]);
      if (l.error) return l;
      Object.assign(args, l);
    } else if (a === '--desks' || a === '--signing-key' || a === '--new-desk') {
      const { v, error } = value(++i, a);
      if (error) return { error };
      args[{ '--desks': 'desks', '--signing-key': 'signingKey', '--new-desk': 'newDesk' }[a]] = v;
    } else {
      return { error: `unknown argument: ${a}` };
    }
  }
  if ((args.desks === undefined) !== (args.signingKey === undefined)) {
    return { error: '--desks and --signing-key go together: every instance must sign with the same key' };
  }
  if (!isLoopbackHost(args.host) && args.desks === undefined) {
    return {
      error: `listening on ${args.host} needs desk keys (--desks FILE --signing-key FILE): the built-in key is in every copy of the program`,
    };
  }
  return args;
}

async function printNewDesk(name) {
  const { newDesk } = require('./desks');
  const d = await newDesk(name);
  process.stderr.write(
    `desk ${name}: API Key ${d.clientId}  Secret Key ${d.secret}\n` +
      "(put these into the desk's settings; the line on standard output goes into the desk keys file)\n",
  );
  process.stdout.write(`${d.line}\n`);
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  if (args.help) {
    process.stdout.write(usage());
    return;
  }
  if (args.version) {
    process.stdout.write(`yanming-ocr ${config.VERSION}\n`);
    return;
  }
  if (args.error) {
    process.stderr.write(`yanming-ocr: ${args.error}\n${usage()}`);
    process.exitCode = 2;
    return;
  }
  if (args.newDesk !== undefined) {
    printNewDesk(args.newDesk).catch((e) => {
      process.stderr.write(`yanming-ocr: ${e.message}\n`);
      process.exitCode = 2;
    });
    return;
  }

  const { makeLog } = require('./log');
  const log = makeLog();
  let tokens;
  if (args.desks !== undefined) {
    const { openOffice } = require('./office');
    try {
      tokens = openOffice(args.desks, args.signingKey);
    } catch (e) {
      process.stderr.write(`yanming-ocr: ${e.message}\n`);
      process.exitCode = 1;
      return;
    }
    if (tokens.activeDesks() === 0) {
      process.stderr.write(`yanming-ocr: no desk in ${args.desks} may use the service (none, or all revoked)\n`);
      process.exitCode = 1;
      return;
    }
  }

  const { createService } = require('./server');
  const { Engine } = require('./engine');
  const engine = Engine.load();
  engine.catch((e) => log.event('models_failed', { message: e.message }));
  const server = createService({
    engine,
    tokens,
    log,
    onError: (e) => log.event('error', { message: e && e.stack ? e.stack : String(e) }),
  });
  const inFlight = trackRequests(server);
  const where = args.host.includes(':') ? `[${args.host}]:${args.port}` : `${args.host}:${args.port}`;
  server.on('error', (e) => {
    process.stderr.write(`yanming-ocr: cannot listen on ${where}: ${e.message}\n`);
    process.exit(1);
  });
  server.listen(args.port, args.host, () => {
    process.stdout.write(`yanming-ocr listening on http://${where} (${path.dirname(__dirname)})\n`);
    log.event('listening', { address: where, desks: tokens ? tokens.activeDesks() : null });
  });
  // Requests of a program that has gone, or is going, are not worth waiting for.
  const stop = () => {
    server.close(() => process.exit(0));
    if (server.closeAllConnections) server.closeAllConnections();
    setTimeout(() => process.exit(0), 500).unref();
  };
  // A service of its own (an office's) answers what it has taken before it ends.
  const drainThenExit = () => {
    if (server.draining) {
      stop();
      return;
    } // asked twice: the operator will not wait
    log.event('draining', { requests: inFlight.size });
    drain(server, inFlight, DRAIN_MS, (cutOff) => {
      log.event('stopped', cutOff ? { cut_off: cutOff } : {});
      process.exit(0);
    });
  };
  const onSignal = args.parent !== undefined ? stop : drainThenExit;
  process.on('SIGTERM', onSignal);
  process.on('SIGINT', onSignal);
  if (tokens) {
    process.on('SIGHUP', () => {
      try {
        log.event('reloaded', { desks: tokens.reload() });
      } catch (e) {
        log.event('reload_failed', { message: e.message });
      }
    });
  }
  // An orphan is adopted by another process, so its parent id changes.
  if (args.parent !== undefined) {
    setInterval(() => {
      if (process.ppid !== args.parent) stop();
    }, 500).unref();
  }
}

if (require.main === module) main();

module.exports = { parseArgs };
