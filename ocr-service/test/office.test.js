'use strict';
// An office's service: desk keys, tokens signed with keys from a file and naming their desk,
// reload, health probes, the request log and the drain before stopping. The deployment behind
// nginx is tested in deploy.test.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const { spawnSync } = require('node:child_process');
const { parseDesks, hashSecret, newDesk } = require('../src/desks');
const { parseSigningKeys } = require('../src/signing');
const { makeDeskTokens, openOffice } = require('../src/office');
const { makeLog } = require('../src/log');
const { trackRequests, drain } = require('../src/lifecycle');
const { startService, request, formImage, synthCard, pattern, bmp24 } = require('./helpers');
const { CLIENT_ID, CLIENT_SECRET } = require('../src/config');

const KEY_A = 'a'.repeat(40);
const KEY_B = 'b'.repeat(40);
const form = (o) => new URLSearchParams(o);
const grantOf = (id, secret) => form({ grant_type: 'client_credentials', client_id: id, client_secret: secret });

// Two desks made the way an administrator makes them, the second revoked.
let front, back, desksText;
test.before(async () => {
  front = await newDesk('前台一');
  back = await newDesk('后台');
  const revoked = JSON.stringify({ ...JSON.parse(back.line), revoked: true });
  desksText = `# desks of the branch\n${front.line}\n\n${revoked}\n`;
});

test('keys file: comments and blank lines skipped, every fault named by its line', async () => {
  const desks = parseDesks(desksText);
  assert.deepEqual(
    [...desks.values()].map((d) => [d.name, d.revoked]),
    [
      ['前台一', false],
      ['后台', true],
    ],
  );
  const good = JSON.parse(front.line);
  const line = (o) => JSON.stringify({ ...good, ...o });
  const cases = [
    ['{"client_id":', /line 1: not a JSON object/],
    ['[1,2]', /line 1: not a JSON object/],
    [`\n${line({ client_id: 'short' })}`, /line 2: client_id/],
    [line({ client_id: 'has-a-dash-in-it' }), /client_id/],
    [line({ secret_hash: 'plain-secret' }), /secret_hash is not a scrypt hash/],
    [line({ name: '' }), /name/],
    [line({ name: 'a\nb' }), /name/],
    [line({ revoked: 'yes' }), /revoked must be true or false/],
    [`${line({})}\n${line({ name: '别的' })}`, /line 2: client_id .* appears twice/],
    [`${line({})}\n${line({ client_id: 'ZZZZZZZZZZZZ' })}`, /line 2: name 前台一 appears twice/],
  ];
  for (const [text, want] of cases) assert.throws(() => parseDesks(text), want, text);
  // --new-desk makes no line that the service would refuse later
  for (const name of ['', ' ', 'a\tb', 'x'.repeat(65)]) await assert.rejects(newDesk(name), /desk name/, name);
});

test('signing keys file: the first key signs; short keys and an empty file refused', () => {
  assert.deepEqual(parseSigningKeys(`# current\n${KEY_B}\n${KEY_A}\n`).map(String), [KEY_B, KEY_A]);
  assert.throws(() => parseSigningKeys('short\n'), /line 1: .*at least 32/);
  assert.throws(() => parseSigningKeys(`${'x'.repeat(20)} ${'y'.repeat(20)}`), /one word/);
  assert.throws(() => parseSigningKeys('# nothing\n\n'), /no key/);
});

test("desk tokens: granted for a desk's own secret, name the desk, refused once revoked", async () => {
  let now = 1_800_000_000;
  const tokens = makeDeskTokens({ desks: parseDesks(desksText), keys: [Buffer.from(KEY_A)] }, () => now);
  const [status, answer, desk] = await tokens.grant(grantOf(front.clientId, front.secret));
  assert.equal(status, 200);
  assert.equal(desk, '前台一');
  const token = answer.access_token;
  assert.match(token, /^24\.[0-9a-f]{32}\.2592000\.\d+\.[A-Za-z0-9]+-\d+$/);
  assert.deepEqual(tokens.verify(token), { code: 0, desk: '前台一' });

  const refusals = [
    [grantOf(front.clientId, 'wrong'), 401, '前台一'],
    [grantOf(back.clientId, back.secret), 401, '后台'], // revoked
    [grantOf(CLIENT_ID, CLIENT_SECRET), 401, undefined], // the built-in key is in every copy of the program
    [form({ grant_type: 'password', client_id: front.clientId, client_secret: front.secret }), 400, undefined],
  ];
  for (const [params, want, wantDesk] of refusals) {
    const [st, body, d] = await tokens.grant(params);
    assert.equal(st, want, params.toString());
    assert.equal(body.access_token, undefined);
    assert.equal(d, wantDesk);
  }

  const forged = token.replace(/^24\.(.)/, (m, c) => `24.${c === '0' ? '1' : '0'}`);
  const otherDesk = token.replace(front.clientId, back.clientId);
  for (const [t, code] of [
    [forged, 110],
    [otherDesk, 110],
    ['24.abc', 100],
    ['', 110],
  ]) {
    assert.equal(tokens.check(t), code, t);
  }
  now += 2592000 + 1;
  assert.equal(tokens.check(token), 111, 'expired');
});

test("reload: a revoked desk's tokens are refused; keys rotate with an overlap; a broken file changes nothing", async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'office-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const desksFile = path.join(dir, 'desks');
  const keyFile = path.join(dir, 'signing-key');
  fs.writeFileSync(desksFile, front.line);
  fs.writeFileSync(keyFile, KEY_A);
  const office = openOffice(desksFile, keyFile);
  // A second instance behind the same balancer, reading the same files.
  const other = openOffice(desksFile, keyFile);
  const tokenA = (await office.grant(grantOf(front.clientId, front.secret)))[1].access_token;
  assert.equal(other.check(tokenA), 0, 'every instance accepts the tokens of the others');

  // Rotation: the new key added after the old one, then moved to the top.
  fs.writeFileSync(keyFile, `${KEY_A}\n${KEY_B}\n`);
  office.reload();
  other.reload();
  fs.writeFileSync(keyFile, `${KEY_B}\n${KEY_A}\n`);
  office.reload();
  other.reload();
  const tokenB = (await office.grant(grantOf(front.clientId, front.secret)))[1].access_token;
  assert.equal(other.check(tokenA), 0, 'tokens of the old key still good during the overlap');
  assert.equal(other.check(tokenB), 0);
  fs.writeFileSync(keyFile, `${KEY_B}\n`);
  other.reload();
  assert.equal(other.check(tokenA), 110, 'old key dropped');
  assert.equal(other.check(tokenB), 0);

  fs.writeFileSync(desksFile, '{"client_id": broken');
  assert.throws(() => other.reload(), /desk keys file .*line 1/);
  assert.equal(other.check(tokenB), 0, 'a failed reload keeps what was in force');
  fs.writeFileSync(keyFile, 'short');
  fs.writeFileSync(desksFile, JSON.stringify({ ...JSON.parse(front.line), revoked: true }));
  assert.throws(() => other.reload(), /signing key file/);
  assert.equal(other.check(tokenB), 0, 'the two files apply together or not at all');
  fs.writeFileSync(keyFile, KEY_B);
  assert.equal(other.reload(), 0, 'no desk left that may use the service');
  assert.equal(other.check(tokenB), 110, 'revoked desk');
  fs.rmSync(keyFile);
  assert.throws(() => other.reload(), /cannot read the signing key file/);
});

test('a stored hash holds only for its own secret', async () => {
  const stored = await hashSecret('s3cret-of-desk');
  const tokens = makeDeskTokens({
    desks: parseDesks(JSON.stringify({ client_id: 'Desk0000001', secret_hash: stored, name: 'x' })),
    keys: [Buffer.from(KEY_A)],
  });
  assert.equal((await tokens.grant(grantOf('Desk0000001', 's3cret-of-desk')))[0], 200);
  assert.equal((await tokens.grant(grantOf('Desk0000001', 's3cret-of-desK')))[0], 401);
  assert.equal((await tokens.grant(form({ grant_type: 'client_credentials', client_id: 'Desk0000001' })))[0], 401);
});

// A stand-in engine that reads every picture as the same front side of a card.
const CARD = {
  姓名: '蔡然',
  性别: '男',
  民族: '汉',
  出生: '2001年9月27日',
  住址: ['河南省周口市扶沟县郑城镇', '李家湾村11组74号'],
  公民身份号码: '411621200109276050',
};
const cardEngine = (gate) => ({
  read: async () => {
    if (gate) await gate;
    return synthCard('front', CARD, { a: 1, b: 0, tx: 0, ty: 0, scale: 1, angle: 0 });
  },
});

test('the request log: desk, operation, status, time and picture size; no picture, text, ID number or token', async (t) => {
  const lines = [];
  const log = makeLog((l) => lines.push(l));
  const tokens = makeDeskTokens({ desks: parseDesks(desksText), keys: [Buffer.from(KEY_A)] });
  const svc = await startService({ engine: cardEngine(), tokens, log });
  t.after(() => svc.close());
  const grant = await request(svc.port, '/oauth/2.0/token', { body: grantOf(front.clientId, front.secret).toString() });
  const token = grant.json.access_token;
  const picture = bmp24(pattern(64, 48));
  const r = await request(svc.port, `/rest/2.0/ocr/v1/idcard?access_token=${token}`, {
    body: `id_card_side=front&image=${formImage(picture)}`,
  });
  assert.equal(r.json.words_result.公民身份号码.words, CARD.公民身份号码, JSON.stringify(r.json));
  const forged = `24.${token[3] === '0' ? '1' : '0'}${token.slice(4)}`;
  await request(svc.port, '/rest/2.0/ocr/v1/idcard', { body: `access_token=${forged}&image=${formImage(picture)}` });
  await request(svc.port, '/oauth/2.0/token', { body: grantOf(back.clientId, back.secret).toString() });
  await request(svc.port, '/healthz', { method: 'GET' });
  await new Promise((r2) => setImmediate(r2));

  const entries = lines.map((l) => JSON.parse(l));
  const shape = entries.map(({ time, ms, ...rest }) => {
    assert.ok(!Number.isNaN(Date.parse(time)) && Number.isInteger(ms) && ms >= 0, JSON.stringify({ time, ms }));
    return rest;
  });
  assert.deepEqual(shape, [
    { desk: '前台一', operation: 'token', status: 200, picture_bytes: 0 },
    { desk: '前台一', operation: 'idcard', status: 200, picture_bytes: picture.length },
    { desk: null, operation: 'idcard', status: 200, picture_bytes: 0, error_code: 110 },
    { desk: '后台', operation: 'token', status: 401, picture_bytes: 0 },
  ]);
  const all = lines.join('');
  const secrets = [
    token,
    token.slice(3, 35),
    front.secret,
    CARD.公民身份号码,
    CARD.姓名,
    CARD.住址[0],
    formImage(picture).slice(0, 40),
    picture.toString('base64').slice(0, 40),
  ];
  for (const s of secrets) assert.ok(!all.includes(s), `log holds ${s}`);
});

test('health probes: alive at once, ready once the models are loaded and while the queue has room', async (t) => {
  let loaded;
  const engineP = new Promise((resolve) => {
    loaded = resolve;
  });
  let open;
  const gate = new Promise((resolve) => {
    open = resolve;
  });
  const svc = await startService({ engine: engineP, concurrency: 1, maxQueue: 1 });
  t.after(() => svc.close());
  const probe = async (p) => {
    const r = await request(svc.port, p, { method: 'GET' });
    return [r.status, r.json.status, r.json.reasons];
  };
  assert.deepEqual(await probe('/healthz'), [200, 'alive', undefined]);
  assert.deepEqual(await probe('/readyz'), [503, 'not_ready', ['models_loading']]);
  loaded(cardEngine(gate));
  await engineP;
  assert.deepEqual(await probe('/readyz'), [200, 'ready', undefined]);

  const body = (await request(svc.port, '/oauth/2.0/token', { body: grantOf(CLIENT_ID, CLIENT_SECRET).toString() }))
    .json.access_token;
  const post = () =>
    request(svc.port, '/rest/2.0/ocr/v1/general_basic', {
      body: `access_token=${body}&image=${formImage(bmp24(pattern(32, 32)))}`,
    });
  const running = [post(), post()]; // one runs, one waits: the queue is full
  let state;
  for (let i = 0; i < 100; i++) {
    state = await probe('/readyz');
    if (state[0] === 503) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.deepEqual(state, [503, 'not_ready', ['queue_full']]);
  open();
  for (const r of await Promise.all(running)) assert.equal(r.json.error_code, undefined, r.body);
  assert.deepEqual(await probe('/readyz'), [200, 'ready', undefined]);

  const failed = await startService({ engine: Promise.reject(new Error('no models')) });
  t.after(() => failed.close());
  await new Promise((r) => setImmediate(r));
  const r = await request(failed.port, '/healthz', { method: 'GET' });
  assert.equal(r.status, 503, 'no wait mends models that failed to load');
});

// A request on a connection of its own that answers once the gate opens.
const get = (port, p) =>
  new Promise((resolve, reject) => {
    http
      .get({ host: '127.0.0.1', port, path: p, agent: false }, (res) => {
        let text = '';
        res.on('data', (c) => {
          text += c;
        });
        res.on('end', () => resolve({ status: res.statusCode, connection: res.headers.connection, text }));
      })
      .on('error', reject);
  });

test('drain: requests in flight are answered, new connections refused, then done', async () => {
  let open;
  const gate = new Promise((resolve) => {
    open = resolve;
  });
  const server = http.createServer(async (req, res) => {
    if (req.url === '/slow') await gate;
    res.end('answered');
  });
  const inFlight = trackRequests(server);
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  const slow = get(port, '/slow');
  while (inFlight.size === 0) await new Promise((r) => setTimeout(r, 5));
  let cutOff;
  const done = new Promise((resolve) =>
    drain(server, inFlight, 10000, (n) => {
      cutOff = n;
      resolve();
    }),
  );
  await assert.rejects(get(port, '/fast'), /ECONNREFUSED/);
  assert.equal(server.draining, true);
  open();
  const r = await slow;
  assert.deepEqual(r, { status: 200, connection: 'close', text: 'answered' });
  await done;
  assert.equal(cutOff, 0);
});

test('drain: a request still running when the time is up is cut off and counted', async () => {
  const server = http.createServer(() => {}); // never answers
  const inFlight = trackRequests(server);
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const stuck = get(server.address().port, '/stuck').catch((e) => e);
  while (inFlight.size === 0) await new Promise((r) => setTimeout(r, 5));
  const cutOff = await new Promise((resolve) => drain(server, inFlight, 200, resolve));
  assert.equal(cutOff, 1);
  assert.match(String((await stuck).code), /ECONNRESET/);
});

test('start-up refuses what would open the service wrongly, before it listens', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'office-start-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const file = (name, text) => {
    const f = path.join(dir, name);
    fs.writeFileSync(f, text);
    return f;
  };
  const key = file('key', KEY_A);
  const revokedOnly = file('revoked', JSON.stringify({ ...JSON.parse(front.line), revoked: true }));
  const cases = [
    [['--listen', '0.0.0.0:17999'], 2, /needs desk keys/],
    [['--listen', '0.0.0.0:17999', '--desks', revokedOnly, '--signing-key', key], 1, /no desk .* may use the service/],
    [
      ['--listen', '0.0.0.0:17999', '--desks', path.join(dir, 'missing'), '--signing-key', key],
      1,
      /cannot read the desk keys file/,
    ],
    [['--desks', file('desks', front.line), '--signing-key', file('short', 'short')], 1, /signing key file .*line 1/],
  ];
  const main = path.join(__dirname, '..', 'src', 'main.js');
  for (const [argv, code, message] of cases) {
    const r = spawnSync(process.execPath, [main, ...argv], { encoding: 'utf8', timeout: 20000 });
    assert.equal(r.status, code, `${argv.join(' ')}: ${r.stderr}`);
    assert.match(r.stderr, message);
    assert.doesNotMatch(r.stdout, /listening/);
  }
});
