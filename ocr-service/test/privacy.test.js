'use strict';
// Nothing leaves a trace: the service started either way (its launcher, or node on its main
// file) with a fresh home, working folder and temporary folder recognises a card and leaves all
// three empty: no telemetry files of the runtime, no caches, no copies of pictures.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
const { spawn } = require('node:child_process');
const { request, formImage } = require('./helpers');
const { CLIENT_ID, CLIENT_SECRET } = require('../src/config');

const ROOT = path.join(__dirname, '..');
const CARD = fs.readFileSync(path.join(__dirname, 'fixtures', 'front_003.jpg'));

const freePort = () =>
  new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

const treeOf = (dir) => fs.readdirSync(dir, { recursive: true });

const ways = [
  ['the launcher', (port) => [path.join(ROOT, 'bin', 'yanming-ocr'), ['--port', String(port)]]],
  ['node on the main file', (port) => [process.execPath, [path.join(ROOT, 'src', 'main.js'), '--port', String(port)]]],
];

for (const [way, command] of ways) {
  test(`started by ${way}: home, working folder and temporary folder stay empty`, async () => {
    const top = fs.mkdtempSync(path.join(os.tmpdir(), 'yanming-privacy-'));
    const dirs = ['home', 'work', 'tmp'].map((d) => path.join(top, d));
    dirs.forEach((d) => fs.mkdirSync(d));
    const [home, work, tmp] = dirs;
    const env = { ...process.env, HOME: home, TMPDIR: tmp, XDG_CACHE_HOME: '', XDG_CONFIG_HOME: '', XDG_DATA_HOME: '' };
    delete env.ORT_DISABLE_TELEMETRY; // the service must switch it off itself
    const port = await freePort();
    const [file, argv] = command(port);
    const child = spawn(file, argv, { cwd: work, env, stdio: 'ignore' });
    try {
      let token;
      for (let i = 0; i < 300 && !token; i++) {
        try {
          const body = `grant_type=client_credentials&client_id=${CLIENT_ID}&client_secret=${CLIENT_SECRET}`;
          token = (await request(port, '/oauth/2.0/token', { body })).json.access_token;
        } catch {
          await new Promise((r) => setTimeout(r, 100));
        }
      }
      assert.ok(token, 'the service never answered');
      const r = (
        await request(port, '/rest/2.0/ocr/v1/idcard', {
          body: `access_token=${token}&id_card_side=front&image=${formImage(CARD)}`,
          headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        })
      ).json;
      assert.equal(r.words_result?.['公民身份号码']?.words?.length, 18, JSON.stringify(r));
    } finally {
      child.kill('SIGTERM');
      await new Promise((resolve) => child.once('exit', resolve));
    }
    for (const d of dirs) assert.deepEqual(treeOf(d), [], `${path.basename(d)} was written to`);
    fs.rmSync(top, { recursive: true, force: true });
  });
}
