'use strict';
// The office deployment on loopback: the repository's nginx site (TLS with a certificate made
// here) in front of two service instances with desk keys. Even split, failover when an instance
// is killed, the rate and body limits, a revoked desk, /healthz, a drain on SIGTERM, and logs
// without card data. Needs nginx and openssl (scripts/setup) and the models.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');
const http = require('node:http');
const { spawnSync } = require('node:child_process');
const { ocr: AipOcr, HttpClient } = require('baidu-aip-sdk');
const { startSite, sleep, waitFor } = require('./office-site');
const { formImage, bmp24, pattern } = require('./helpers');

const CARD = fs.readFileSync(path.join(__dirname, 'fixtures', 'front_003.jpg'));
const TRUTH = JSON.parse(fs.readFileSync(path.join(__dirname, 'fixtures', 'front_003.json'))).fields;
const SMALL = formImage(bmp24(pattern(96, 64)));
const GENERAL = '/rest/2.0/ocr/v1/general_basic';
const IDCARD = '/rest/2.0/ocr/v1/idcard';

let site;
const tokens = {};
test.before(
  async () => {
    site = await startSite({ desks: ['前台一', '前台二', '前台三', '后台', '分店'] });
    for (const [name, d] of Object.entries(site.desks)) {
      const r = await site.request('/oauth/2.0/token', {
        body: `grant_type=client_credentials&client_id=${d.clientId}&client_secret=${d.secret}`,
      });
      assert.equal(r.status, 200, r.body);
      tokens[name] = r.json.access_token;
    }
  },
  { timeout: 120000 },
);
test.after(() => site && site.stop());

const served = (inst, op) => inst.log().filter((l) => l.operation === op).length;
// As the vendor's SDKs send it: the token in the query string, counted per desk key by nginx.
const sdkPost = (desk, p, body) => site.request(`${p}?access_token=${tokens[desk]}`, { body });
// As the desktop program sends it: everything in the form body.
const programPost = (desk, p, rest) => site.request(p, { body: `access_token=${tokens[desk]}&${rest}` });

test("/healthz through nginx; anything but the service's operations is refused there", async () => {
  const r = await site.get('/healthz');
  assert.deepEqual([r.status, r.json], [200, { status: 'alive' }]);
  const other = await site.get('/readyz');
  assert.deepEqual([other.status, other.json.error_code], [404, 3]);
});

test('a card through TLS and nginx, as the desktop program sends it', { timeout: 60000 }, async () => {
  const r = await programPost('前台一', IDCARD, `id_card_side=front&image=${formImage(CARD)}`);
  assert.equal(r.status, 200);
  assert.equal(r.json.words_result.公民身份号码.words, TRUTH.公民身份号码, r.body);
  assert.equal(r.json.words_result.姓名.words, TRUTH.姓名);
});

test("the vendor's Node SDK with a desk key, through nginx: only the host differs", { timeout: 60000 }, async (t) => {
  HttpClient.setRequestInterceptor((options) => ({
    ...options,
    url: options.url.replace(/^https:\/\/aip\.baidubce\.com/, `https://127.0.0.1:${site.port}`),
    headers: { ...options.headers, Host: `127.0.0.1:${site.port}` },
    ca: site.cert.ca,
    proxy: null,
    timeout: 60000,
  }));
  t.after(() => HttpClient.setRequestInterceptor(null));
  const desk = site.desks['分店'];
  const r = await new AipOcr('0', desk.clientId, desk.secret).idcard(CARD.toString('base64'), 'front');
  assert.equal(r.words_result && r.words_result.公民身份号码.words, TRUTH.公民身份号码, JSON.stringify(r));
  const deskOps = () =>
    site.instances
      .flatMap((i) => i.log())
      .filter((l) => l.desk === '分店')
      .map((l) => l.operation)
      .sort();
  await waitFor('the log lines', () => deskOps().length >= 3, 5000);
  assert.deepEqual(deskOps(), ['idcard', 'token', 'token'], "the test's grant, the SDK's, its card");
  // its token rides in the query string, so nginx counts its rate under its desk key
  const access = () =>
    fs
      .readFileSync(site.accessLog, 'utf8')
      .trim()
      .split('\n')
      .map((l) => JSON.parse(l));
  await waitFor('the access log', () => access().some((l) => l.desk === desk.clientId && l.path === IDCARD), 5000);
});

test('least_conn splits requests evenly over the instances', { timeout: 60000 }, async () => {
  const before = site.instances.map((i) => served(i, 'general_basic'));
  for (let i = 0; i < 20; i++) {
    const r = await sdkPost('前台一', GENERAL, `image=${SMALL}`);
    assert.deepEqual([r.status, r.json.error_code], [200, undefined], r.body);
  }
  const counts = () => site.instances.map((inst, i) => served(inst, 'general_basic') - before[i]);
  await waitFor('the log lines', () => counts()[0] + counts()[1] >= 20, 5000);
  const [a, b] = counts();
  assert.equal(a + b, 20);
  assert.ok(Math.abs(a - b) <= 4, `split ${a}:${b}`);
});

test('a desk revoked in the keys file is refused by every instance after SIGHUP', { timeout: 30000 }, async () => {
  const ok = await sdkPost('后台', GENERAL, 'image=');
  assert.equal(ok.json.error_code, 216200, 'before: the token is good, the picture missing');
  const d = site.desks['后台'];
  const text = fs.readFileSync(site.desksFile, 'utf8').replace(d.line, JSON.stringify({ ...d.entry, revoked: true }));
  fs.writeFileSync(site.desksFile, text);
  for (const inst of site.instances) inst.child.kill('SIGHUP');
  for (const inst of site.instances) {
    const left = Object.keys(site.desks).length - 1;
    await waitFor('reload', () => inst.log().some((l) => l.event === 'reloaded' && l.desks === left), 10000);
  }
  for (let i = 0; i < 4; i++) {
    const r = await sdkPost('后台', GENERAL, 'image=');
    assert.equal(r.json.error_code, 110, r.body);
  }
  const grant = await site.request('/oauth/2.0/token', {
    body: `grant_type=client_credentials&client_id=${d.clientId}&client_secret=${d.secret}`,
  });
  assert.deepEqual([grant.status, grant.json.error], [401, 'invalid_client']);
  assert.equal((await sdkPost('前台一', GENERAL, 'image=')).json.error_code, 216200, 'the other desks go on');
});

test('an instance killed under load: every request is still answered by the other', { timeout: 90000 }, async () => {
  const victim = site.instances[1];
  let answered = 0;
  const client = async () => {
    const out = [];
    for (let i = 0; i < 2; i++) {
      const r = await programPost('前台三', GENERAL, `image=${SMALL}`);
      answered++;
      out.push([r.status, r.json && r.json.error_code]);
    }
    return out;
  };
  const running = Array.from({ length: 8 }, client);
  await waitFor('the first answers', () => answered >= 2, 30000);
  victim.child.kill('SIGKILL');
  const results = (await Promise.all(running)).flat();
  assert.deepEqual(results, Array(16).fill([200, undefined]));
  // nginx has marked it down: requests keep coming back right.
  for (let i = 0; i < 4; i++) assert.equal((await programPost('前台三', GENERAL, `image=${SMALL}`)).status, 200);
});

test("past the body limit: 413 with the service's size error", async () => {
  const r = await site.request(GENERAL, {
    body: `access_token=${tokens['前台一']}&image=${'A'.repeat(9 * 1024 * 1024)}`,
  });
  assert.deepEqual([r.status, r.json], [413, { error_code: 216202, error_msg: 'image size error' }]);
});

test(
  "past the rate limit of a desk key: 429 with the service's rate error; other desks unaffected",
  { timeout: 30000 },
  async () => {
    const answers = await Promise.all(Array.from({ length: 45 }, () => sdkPost('前台二', GENERAL, 'image=')));
    const limited = answers.filter((r) => r.status === 429);
    assert.ok(limited.length >= 5 && limited.length < 45, `${limited.length} of 45 limited`);
    assert.deepEqual(limited[0].json, { error_code: 18, error_msg: 'Open api qps request limit reached' });
    await sleep(1500); // the shared per-address allowance refills; the desk's own does not
    assert.notEqual((await sdkPost('前台一', GENERAL, 'image=')).status, 429);
  },
);

// A request on its own connection, its body sent in two parts: `between` runs after the first.
function slowPost(port, p, body, between) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host: '127.0.0.1',
        port,
        path: p,
        method: 'POST',
        agent: false,
        headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(body) },
      },
      (res) => {
        let text = '';
        res.on('data', (c) => {
          text += c;
        });
        res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(text) }));
      },
    );
    req.on('error', reject);
    const half = Math.floor(body.length / 2);
    req.write(body.slice(0, half));
    between().then(() => req.end(body.slice(half)), reject);
  });
}

test(
  'SIGTERM: the request being received is answered in full, then the instance ends',
  { timeout: 60000 },
  async () => {
    const inst = site.instances[0];
    const body = `access_token=${tokens['前台一']}&id_card_side=front&image=${formImage(CARD)}`;
    const r = await slowPost(inst.port, IDCARD, body, async () => {
      await sleep(1000); // the instance has taken the request (the drain's log line counts it)
      inst.child.kill('SIGTERM');
      await waitFor('the drain', () => inst.log().some((l) => l.event === 'draining'), 10000);
    });
    assert.equal(r.json.words_result.公民身份号码.words, TRUTH.公民身份号码);
    assert.deepEqual(await inst.exited, { code: 0, signal: null });
    const events = inst.log().filter((l) => l.event === 'draining' || l.event === 'stopped');
    assert.deepEqual(
      events.map(({ time: _time, ...e }) => e),
      [{ event: 'draining', requests: 1 }, { event: 'stopped' }],
    );
  },
);

test('no log holds the picture, the recognised text, an ID number, a token or a secret', () => {
  const logs = {
    'instance 1': site.instances[0].stderr,
    'instance 2': site.instances[1].stderr,
    'nginx access log': fs.readFileSync(site.accessLog, 'utf8'),
    'nginx error log': fs.existsSync(site.errorLog) ? fs.readFileSync(site.errorLog, 'utf8') : '',
  };
  assert.ok(logs['instance 1'].includes('"operation":"idcard"'), 'the card was logged as a request');
  assert.ok(logs['nginx access log'].includes('/rest/2.0/ocr/v1/idcard'));
  const cardData = [
    TRUTH.公民身份号码,
    TRUTH.姓名,
    TRUTH.住址.slice(0, 6),
    CARD.toString('base64').slice(100, 140),
    formImage(CARD).slice(100, 140),
  ];
  const credentials = [...Object.values(tokens), ...Object.values(site.desks).map((d) => d.secret)];
  for (const [name, text] of Object.entries(logs)) {
    for (const s of [...cardData, ...credentials]) assert.ok(!text.includes(s), `${name} holds ${s}`);
  }
  // A picture is kept in memory, never in a temporary file.
  assert.ok(!/buffered to a temporary file/.test(logs['nginx error log']), logs['nginx error log']);
});

test('the systemd unit: every directive known, hardening kept', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'yanming-unit-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const unit = fs.readFileSync(path.join(__dirname, '..', '..', 'deploy', 'systemd', 'yanming-ocr@.service'), 'utf8');
  const launcher = path.join(__dirname, '..', 'bin', 'yanming-ocr');
  assert.match(unit, /^ExecStart=\/usr\/local\/lib\/yanming\/yanming-ocr --listen 127\.0\.0\.1:%i /m);
  const file = path.join(dir, 'yanming-ocr@17891.service');
  fs.writeFileSync(file, unit.replace('/usr/local/lib/yanming/yanming-ocr', launcher));
  const analyze = (...args) => spawnSync('systemd-analyze', args, { encoding: 'utf8' });
  // verify answers 0 even for unknown keys: what it prints is the finding
  const verify = analyze('verify', '--man=no', file);
  assert.equal(`${verify.stdout}${verify.stderr}`, '');
  // exposure on systemd's 0-100 scale, 20 being "OK" (the unit scores 11 today)
  const security = analyze('security', '--offline=yes', '--threshold=20', file);
  assert.equal(security.status, 0, security.stdout);
});
