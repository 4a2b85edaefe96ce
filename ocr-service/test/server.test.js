'use strict';
// The service's request rules, with a stand-in engine (no models): tokens, every error answer,
// the form and query-string token, the notice page, concurrency and robustness.
const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { PNG } = require('pngjs');
const { startService, request, formImage, synthCard, pngClaiming } = require('./helpers');
const { CLIENT_ID, CLIENT_SECRET } = require('../src/config');

const FRONT_JPEG = fs.readFileSync(path.join(__dirname, 'fixtures', 'front_003.jpg'));
const CREDS = `grant_type=client_credentials&client_id=${CLIENT_ID}&client_secret=${CLIENT_SECRET}`;
const T = { a: 1, b: 0, tx: 20, ty: 10, scale: 1, angle: 0 };

// A PNG whose width tells the stand-in engine what to "see".
function png(width, height = 60) {
  const p = new PNG({ width, height });
  p.data.fill(255);
  return PNG.sync.write(p);
}
const SEES = {
  200: () => synthCard('front', { 姓名: '张三', 性别: '男', 民族: '汉', 出生: '1990年1月1日', 住址: ['某省某市某路1号'], 公民身份号码: '11010519491231002X' }, T),
  201: () => synthCard('back', { 签发机关: '某市公安局', 有效期限: '2010.01.01-长期' }, T),
  202: () => [],
  203: () => { throw new Error('engine failure'); },
};
let active = 0, peak = 0;
const engine = {
  async ocr(img) {
    active++; peak = Math.max(peak, active);
    try {
      await new Promise((r) => setTimeout(r, 30));
      return (SEES[img.width] || SEES[202])();
    } finally { active--; }
  },
};

let svc, token;
test.before(async () => {
  svc = await startService({ engine, concurrency: 2 });
  token = (await request(svc.port, '/oauth/2.0/token', { body: CREDS })).json.access_token;
});
test.after(() => svc.close());

const ocr = (p, body, query = '') => request(svc.port, p + query, { body });
const idcard = (body, query) => ocr('/rest/2.0/ocr/v1/idcard', body, query);
const general = (body, query) => ocr('/rest/2.0/ocr/v1/general_basic', body, query);
const code = (r) => r.json && r.json.error_code;

test('token: the compiled-in credentials get a token, as the cloud answers', async () => {
  const r = await request(svc.port, '/oauth/2.0/token', { body: CREDS });
  assert.equal(r.status, 200);
  assert.match(r.json.access_token, /^24\.[0-9a-f]{32}\.2592000\.\d+\.282335-\d+$/);
  assert.equal(r.json.expires_in, 2592000);
  assert.ok(r.json.scope.split(' ').includes('brain_all_scope'));
  assert.match(r.headers['content-type'], /^application\/json/);
  // the same in the query string, as the cloud's own clients send it
  const q = await request(svc.port, `/oauth/2.0/token?${CREDS}`, { body: '' });
  assert.match(q.json.access_token, /^24\./);
  assert.notEqual(q.json.access_token, r.json.access_token);
});

test('token: wrong credentials or grant are refused with the OAuth error', async () => {
  const bad = async (body) => (await request(svc.port, '/oauth/2.0/token', { body })).json;
  const wrongSecret = await bad(`grant_type=client_credentials&client_id=${CLIENT_ID}&client_secret=x${CLIENT_SECRET.slice(1)}`);
  assert.equal(wrongSecret.error, 'invalid_client');
  assert.equal(typeof wrongSecret.error_description, 'string');
  assert.equal(wrongSecret.access_token, undefined);
  assert.equal((await bad(`grant_type=client_credentials&client_id=nobody&client_secret=${CLIENT_SECRET}`)).error, 'invalid_client');
  assert.equal((await bad(`grant_type=client_credentials`)).error, 'invalid_client');
  assert.equal((await bad(`grant_type=password&client_id=${CLIENT_ID}&client_secret=${CLIENT_SECRET}`)).error, 'unsupported_grant_type');
});

test('the access token: form field or query parameter; missing 110, malformed 100, unknown 110', async () => {
  const img = formImage(png(200));
  const form = await idcard(`access_token=${token}&image=${img}&id_card_side=front`);
  assert.equal(form.json.words_result['姓名'].words, '张三');
  const query = await idcard(`image=${img}&id_card_side=front`, `?access_token=${encodeURIComponent(token)}`);
  assert.equal(query.json.words_result['姓名'].words, '张三');
  assert.equal(code(await idcard(`image=${img}&id_card_side=front`)), 110);
  assert.equal(code(await idcard(`access_token=&image=${img}&id_card_side=front`)), 110);
  assert.equal(code(await general(`access_token=not-a-token&image=${img}`)), 100);
  const forged = token.replace(/^24\.(.)/, (m, c) => `24.${c === 'a' ? 'b' : 'a'}`);
  assert.equal(code(await general(`access_token=${forged}&image=${img}`)), 110);
  const r = await general(`access_token=${forged}&image=${img}`);
  assert.equal(r.json.error_msg, 'Access token invalid or no longer valid');
  assert.equal(typeof r.json.log_id, 'number');
});

test('an expired token: 111', async () => {
  let now = 1_000_000;
  const s = await startService({ engine, nowSeconds: () => now });
  try {
    const t = (await request(s.port, '/oauth/2.0/token', { body: CREDS })).json.access_token;
    const img = formImage(png(200));
    assert.equal(code(await request(s.port, '/rest/2.0/ocr/v1/general_basic', { body: `access_token=${t}&image=${img}` })), undefined);
    now += 2592000 + 1;
    assert.equal(code(await request(s.port, '/rest/2.0/ocr/v1/general_basic', { body: `access_token=${t}&image=${img}` })), 111);
  } finally { await s.close(); }
});

test('picture errors: empty 216200, undecodable 216201, too large 216202', async () => {
  const tk = `access_token=${token}`;
  assert.equal(code(await general(`${tk}`)), 216200);
  assert.equal(code(await general(`${tk}&image=`)), 216200);
  assert.equal(code(await idcard(`${tk}&image=&id_card_side=front`)), 216200);
  assert.equal(code(await general(`${tk}&image=!!!notbase64!!!`)), 216201);
  assert.equal(code(await general(`${tk}&image=${formImage(Buffer.from('plain text, no picture'))}`)), 216201);
  assert.equal(code(await general(`${tk}&image=${formImage(FRONT_JPEG.subarray(0, FRONT_JPEG.length >> 1))}`)), 216201);
  const r = await general(`${tk}&image=${formImage(FRONT_JPEG.subarray(0, 400))}`);
  assert.equal(r.json.error_msg, 'image format error');
  assert.equal(code(await general(`${tk}&image=${formImage(pngClaiming(4097, 20))}`)), 216202);
  // Base64 over 4 MB
  assert.equal(code(await general(`${tk}&image=${'A'.repeat(4 * 1024 * 1024 + 4)}`)), 216202);
  // a body far over any picture: refused without being kept
  assert.equal(code(await general(`${tk}&image=${'A'.repeat(14 * 1024 * 1024)}`)), 216202);
});

test('a 50000 x 50000 PNG bomb is refused quickly', async () => {
  const t0 = Date.now();
  const r = await general(`access_token=${token}&image=${formImage(pngClaiming(50000, 50000, 40))}`);
  assert.equal(code(r), 216202);
  assert.ok(Date.now() - t0 < 1000, `${Date.now() - t0} ms`);
});

test('identity card: fields of the front and the back; no card 216633; side rules', async () => {
  const tk = `access_token=${token}`;
  const f = (await idcard(`${tk}&image=${formImage(png(200))}&id_card_side=front`)).json;
  assert.deepEqual(Object.fromEntries(Object.entries(f.words_result).map(([k, v]) => [k, v.words])), {
    姓名: '张三', 性别: '女', 民族: '汉', 出生: '19491231', 住址: '某省某市某路1号', 公民身份号码: '11010519491231002X',
  });
  assert.equal(f.words_result_num, 6);
  const b = (await idcard(`${tk}&image=${formImage(png(201))}&id_card_side=back`)).json;
  assert.deepEqual(Object.fromEntries(Object.entries(b.words_result).map(([k, v]) => [k, v.words])), {
    签发机关: '某市公安局', 签发日期: '20100101', 失效日期: '长期',
  });
  assert.equal(code(await idcard(`${tk}&image=${formImage(png(202))}&id_card_side=front`)), 216633);
  // a back side asked for on a front picture: no back card there
  assert.equal(code(await idcard(`${tk}&image=${formImage(png(200))}&id_card_side=back`)), 216633);
  assert.equal(code(await idcard(`${tk}&image=${formImage(png(200))}`)), 216101);
  assert.equal(code(await idcard(`${tk}&image=${formImage(png(200))}&id_card_side=side`)), 216100);
});

test('general text: a card comes as its printed lines', async () => {
  const r = (await general(`access_token=${token}&image=${formImage(png(200))}`)).json;
  assert.deepEqual(r.words_result.map((w) => w.words), ['姓名张三', '性别女民族汉', '出生1949年12月31日', '住址某省某市某路1号', '公民身份号码11010519491231002X']);
  assert.equal(r.words_result_num, 5);
  const none = (await general(`access_token=${token}&image=${formImage(png(202))}`)).json;
  assert.deepEqual(none.words_result, []);
  assert.equal(none.error_code, undefined);
});

test('unknown path: error 3', async () => {
  const r = await request(svc.port, '/rest/2.0/ocr/v1/bankcard', { body: `access_token=${token}` });
  assert.deepEqual([r.json.error_code, r.json.error_msg], [3, 'Unsupported openapi method']);
  assert.equal(code(await request(svc.port, '/', { method: 'GET' })), 3);
});

test('notice page: the six tagged sections, version 1.0, GB2312 text', async () => {
  for (const method of ['POST', 'GET']) {
    const r = await request(svc.port, '/notice', { method });
    assert.equal(r.status, 200);
    for (const tag of ['<公告开始>', '<公告结束>', '<广告标题开始>暂无广告<广告标题结束>', '<广告链接开始>', '<广告链接结束>',
      '<最新版本>1.0<最新版本结束>', '<最新版本地址开始>', '<最新版本地址结束>', '<更新说明开始>', '<更新说明结束>']) {
      assert.ok(r.body.includes(tag), `${tag} missing`);
    }
    const notice = r.body.slice(r.body.indexOf('<公告开始>') + 6, r.body.indexOf('<公告结束>'));
    assert.ok(notice.length > 0);
    const iconv = spawnSync('iconv', ['-f', 'UTF-8', '-t', 'GB2312'], { input: r.body });
    if (!iconv.error) assert.equal(iconv.status, 0, 'every character is in GB2312');
  }
});

test('a failing engine answers 282000 and the service goes on', async () => {
  const r = await general(`access_token=${token}&image=${formImage(png(203))}`);
  assert.equal(code(r), 282000);
  assert.equal((await general(`access_token=${token}&image=${formImage(png(200))}`)).json.words_result_num, 5);
});

test('requests run concurrently up to the limit, and all are answered', async () => {
  peak = 0;
  const img = formImage(png(200));
  const all = await Promise.all(Array.from({ length: 6 }, () => general(`access_token=${token}&image=${img}`)));
  assert.ok(all.every((r) => r.json.words_result_num === 5));
  assert.equal(peak, 2);
});

test('garbage on the socket does not take the service down', async () => {
  await new Promise((resolve) => {
    const s = net.connect(svc.port, '127.0.0.1', () => s.end('\x00\x01GARBAGE \r\n\r\n'));
    s.on('data', () => {}); s.on('close', resolve); s.on('error', resolve);
  });
  await new Promise((resolve) => {
    const s = net.connect(svc.port, '127.0.0.1', () => { s.write('POST /rest/2.0/ocr/v1/general_basic HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc'); s.destroy(); resolve(); });
    s.on('error', resolve);
  });
  assert.equal((await general(`access_token=${token}&image=${formImage(png(200))}`)).json.words_result_num, 5);
});
