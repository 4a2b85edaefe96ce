'use strict';
// The launcher's arguments, and the service ending with the program that started it.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const net = require('node:net');
const http = require('node:http');
const { spawn } = require('node:child_process');
const { parseArgs } = require('../src/main');

test('arguments: port, address, parent process and desk keys; anything else refused', () => {
  const local = { host: '127.0.0.1' };
  const keys = ['--desks', 'd', '--signing-key', 'k'];
  const office = { desks: 'd', signingKey: 'k' };
  const cases = [
    [[], { ...local, port: 17890 }],
    [['--port', '18000'], { ...local, port: 18000 }],
    [['--port=18001', '--parent', '42'], { ...local, port: 18001, parent: 42 }],
    [['--port', '0'], { error: 'bad port: 0' }],
    [['--parent'], { error: 'bad parent process: undefined' }],
    [['--parent', 'x'], { error: 'bad parent process: x' }],
    [['--verbose'], { error: 'unknown argument: --verbose' }],
    // loopback needs no desk keys; any other address does
    [['--listen', '127.0.0.2:9000'], { host: '127.0.0.2', port: 9000 }],
    [['--listen', '[::1]:9000'], { host: '::1', port: 9000 }],
    [['--listen', 'localhost:9000', ...keys], { host: 'localhost', port: 9000, ...office }],
    [['--listen', '0.0.0.0:9000', ...keys], { host: '0.0.0.0', port: 9000, ...office }],
    [['--listen', '[::]:9000', ...keys], { host: '::', port: 9000, ...office }],
    [['--listen', '0.0.0.0:9000'], { error: /listening on 0\.0\.0\.0 needs desk keys/ }],
    [['--listen', '192.168.1.20:9000', '--desks', 'd'], { error: /go together/ }],
    [['--signing-key', 'k'], { error: /go together/ }],
    [['--listen', '::1:9000'], { error: /bad listen address/ }],
    [['--listen', 'example.org:9000'], { error: /bad listen address/ }],
    [['--listen', '300.1.1.1:9000'], { error: /bad listen address/ }],
    [['--listen', '0.0.0.0:70000', ...keys], { error: 'bad port: 70000' }],
    [['--listen'], { error: /bad listen address/ }],
    [['--desks'], { error: '--desks needs a value' }],
    [['--new-desk', '前台一'], { ...local, port: 17890, newDesk: '前台一' }],
  ];
  for (const [argv, want] of cases) {
    const got = parseArgs(argv);
    if (want.error instanceof RegExp) assert.match(got.error ?? '', want.error, argv.join(' '));
    else assert.deepEqual(got, want, argv.join(' '));
  }
});

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

const freePort = () =>
  new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
const answers = (port) =>
  new Promise((resolve) => {
    http
      .get({ host: '127.0.0.1', port, path: '/notice' }, (res) => {
        res.resume();
        resolve(true);
      })
      .on('error', () => resolve(false));
  });

test('with --parent the service ends once that process has gone', async () => {
  // A shell starts the service naming itself as the parent, prints its id and leaves once the
  // service answers.
  const main = path.join(__dirname, '..', 'src', 'main.js');
  const port = await freePort();
  const sh = spawn('/bin/sh', [
    '-c',
    `"${process.execPath}" "${main}" --port ${port} --parent $$ >/dev/null 2>&1 & echo $!; read line`,
  ]);
  let answered = false;
  for (let i = 0; i < 100 && !answered; i++) {
    answered = await answers(port);
    if (!answered) await new Promise((r) => setTimeout(r, 100));
  }
  assert.ok(answered, 'the service never answered');
  sh.stdin.end('\n');
  let out = '';
  sh.stdout.on('data', (d) => {
    out += d;
  });
  await new Promise((resolve) => sh.on('exit', resolve));
  const pid = Number(out.trim());
  assert.ok(pid > 0, out);
  const deadline = Date.now() + 15000;
  while (alive(pid) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.equal(alive(pid), false, 'the service outlived the process that started it');
});
