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
const { startService, request, formImage, synthCard, pngClaiming, textLine } = require('./helpers');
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
  200: () =>
    synthCard(
      'front',
      {
        姓名: '张三',
        性别: '男',
        民族: '汉',
        出生: '1990年1月1日',
        住址: ['某省某市某路1号'],
        公民身份号码: '11010519491231002X',
      },
      T,
    ),
  201: () => synthCard('back', { 签发机关: '某市公安局', 有效期限: '2010.01.01-长期' }, T),
  202: () => [],
  203: () => {
    throw new Error('engine failure');
  },
  // a card whose captions cannot be placed: only its number line was read
  204: () => [textLine('公民身份号码11010519491231002X', 40, 40)],
  // a recogniser that turned the picture upright and found it blurred
  205: () => ({ lines: SEES[200](), direction: 3, imageStatus: 'blurred' }),
  206: () => [textLine('今天天气不错', 40, 40)],
};
let active = 0,
  peak = 0;
const engine = {
  async read(img) {
    active++;
    peak = Math.max(peak, active);
    try {
      await new Promise((r) => setTimeout(r, 30));
      return (SEES[img.width] || SEES[202])();
    } finally {
      active--;
    }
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
  const wrongSecret = await bad(
    `grant_type=client_credentials&client_id=${CLIENT_ID}&client_secret=x${CLIENT_SECRET.slice(1)}`,
  );
  assert.equal(wrongSecret.error, 'invalid_client');
  assert.equal(typeof wrongSecret.error_description, 'string');
  assert.equal(wrongSecret.access_token, undefined);
  assert.equal(
    (await bad(`grant_type=client_credentials&client_id=nobody&client_secret=${CLIENT_SECRET}`)).error,
    'invalid_client',
  );
  assert.equal((await bad(`grant_type=client_credentials`)).error, 'invalid_client');
  assert.equal(
    (await bad(`grant_type=password&client_id=${CLIENT_ID}&client_secret=${CLIENT_SECRET}`)).error,
    'unsupported_grant_type',
  );
});

test('the access token: form field or query parameter; missing 110, malformed 100, unknown 110', async () => {
  const img = formImage(png(200));
  const form = await idcard(`access_token=${token}&image=${img}&id_card_side=front`);
  assert.equal(form.json.words_result['姓名'].words, '张三');
  const query = await idcard(`image=${img}&id_card_side=front`, `?access_token=${encodeURIComponent(token)}`);
  assert.equal(query.json.words_result['姓名'].words, '张三');
  // the vendor's Node SDK appends a second query part to the token
  const sdk = await idcard(`image=${img}&id_card_side=front`, `?aipSdk=node&access_token=${token}?aipSdk=node`);
  assert.equal(sdk.json.words_result['姓名'].words, '张三');
  const forgedSdk = token.replace(/^24\.(.)/, (m, c) => `24.${c === 'a' ? 'b' : 'a'}`);
  assert.equal(code(await idcard(`image=${img}&id_card_side=front`, `?access_token=${forgedSdk}?aipSdk=node`)), 110);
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
    assert.equal(
      code(await request(s.port, '/rest/2.0/ocr/v1/general_basic', { body: `access_token=${t}&image=${img}` })),
      undefined,
    );
    now += 2592000 + 1;
    assert.equal(
      code(await request(s.port, '/rest/2.0/ocr/v1/general_basic', { body: `access_token=${t}&image=${img}` })),
      111,
    );
  } finally {
    await s.close();
  }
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
  assert.equal(code(await general(`${tk}&image=${formImage(pngClaiming(8193, 20))}`)), 216202);
  // The limit is 8 MB of the field as sent, URL-encoded: three characters for an escaped one.
  const MB8 = 8 * 1024 * 1024;
  assert.equal(
    code(await general(`${tk}&image=${'A'.repeat(MB8 - 3)}%2B`)),
    216201,
    'at the limit: read, then not a picture',
  );
  assert.equal(code(await general(`${tk}&image=${'A'.repeat(MB8 - 2)}%2B`)), 216202, 'one character over once encoded');
  // a body far over any picture: refused without being kept
  assert.equal(code(await general(`${tk}&image=${'A'.repeat(14 * 1024 * 1024)}`)), 216202);
});

test('a 50000 x 50000 PNG bomb is refused quickly', async () => {
  const t0 = Date.now();
  const r = await general(`access_token=${token}&image=${formImage(pngClaiming(50000, 50000, 40))}`);
  assert.equal(code(r), 216202);
  assert.ok(Date.now() - t0 < 1000, `${Date.now() - t0} ms`);
});

test('identity card: fields of the front and the back; side rules', async () => {
  const tk = `access_token=${token}`;
  const f = (await idcard(`${tk}&image=${formImage(png(200))}&id_card_side=front`)).json;
  assert.deepEqual(Object.fromEntries(Object.entries(f.words_result).map(([k, v]) => [k, v.words])), {
    姓名: '张三',
    性别: '女',
    民族: '汉',
    出生: '19491231',
    住址: '某省某市某路1号',
    公民身份号码: '11010519491231002X',
  });
  assert.equal(f.words_result_num, 6);
  const b = (await idcard(`${tk}&image=${formImage(png(201))}&id_card_side=back`)).json;
  assert.deepEqual(Object.fromEntries(Object.entries(b.words_result).map(([k, v]) => [k, v.words])), {
    签发机关: '某市公安局',
    签发日期: '20100101',
    失效日期: '长期',
  });
  assert.equal(code(await idcard(`${tk}&image=${formImage(png(200))}`)), 216101);
  assert.equal(code(await idcard(`${tk}&image=${formImage(png(200))}&id_card_side=side`)), 216100);
});

test('image_status: what the picture holds, answered as the cloud answers it', async () => {
  const tk = `access_token=${token}`;
  const fieldsOf = (r) =>
    Object.keys(r.words_result || {})
      .sort()
      .join(' ');
  const FRONT = '住址 公民身份号码 出生 姓名 性别 民族',
    BACK = '失效日期 签发日期 签发机关';
  const cases = [
    // [what the engine sees, side asked, image_status, fields answered, idcard_number_type]
    // (the stand-in front prints a birth date and sex its number disagrees with: 2)
    [200, 'front', 'normal', FRONT, 2],
    [201, 'back', 'normal', BACK, undefined],
    [201, 'front', 'reversed_side', BACK, undefined],
    [200, 'back', 'reversed_side', FRONT, 2],
    [202, 'front', 'non_idcard', '', -1],
    [206, 'back', 'non_idcard', '', undefined],
    [205, 'front', 'blurred', FRONT, 2],
  ];
  for (const [sees, side, status, fields, numberType] of cases) {
    const r = (await idcard(`${tk}&image=${formImage(png(sees))}&id_card_side=${side}`)).json;
    const what = `${sees} as ${side}`;
    assert.equal(r.error_code, undefined, what);
    assert.equal(r.image_status, status, what);
    assert.equal(fieldsOf(r), fields, what);
    assert.equal(r.words_result_num, fields ? fields.split(' ').length : 0, what);
    assert.equal(r.idcard_number_type, numberType, what);
  }
  // a card that is there but cannot be placed: the cloud's 216633
  const cut = (await idcard(`${tk}&image=${formImage(png(204))}&id_card_side=front`)).json;
  assert.deepEqual([cut.error_code, cut.error_msg], [216633, 'recognize id card error']);
});

test('options: the turn, the risk type and the confidence only when asked; unknown options ignored', async () => {
  const tk = `access_token=${token}`;
  const plain = (await idcard(`${tk}&image=${formImage(png(205))}&id_card_side=front`)).json;
  for (const key of ['direction', 'risk_type']) assert.equal(key in plain, false, key);
  assert.equal('probability' in plain.words_result['姓名'], false);
  const asked = (
    await idcard(
      `${tk}&image=${formImage(png(205))}&id_card_side=front&detect_direction=true&detect_risk=true&probability=true`,
    )
  ).json;
  assert.equal(asked.direction, 3);
  assert.equal(asked.risk_type, 'unknown');
  for (const [name, f] of Object.entries(asked.words_result)) {
    const { average, min, variance } = f.probability;
    assert.ok(min <= average && average <= 1 && min >= 0 && variance >= 0, `${name}: ${JSON.stringify(f.probability)}`);
  }
  assert.equal(asked.words_result['姓名'].probability.average, 0.99);
  const lines = (await general(`${tk}&image=${formImage(png(200))}&probability=true&detect_direction=true`)).json;
  assert.equal(lines.direction, 0);
  assert.ok(
    lines.words_result.every((w) => w.probability.average === 0.99),
    JSON.stringify(lines.words_result),
  );
  // options the cloud has and this service does not, or no one has, change nothing
  const others = (
    await idcard(
      `${tk}&image=${formImage(png(205))}&id_card_side=front&language_type=ENG&detect_photo=true&detect_card=true&detect_quality=true&no_such=1`,
    )
  ).json;
  assert.deepEqual({ ...others, log_id: 0 }, { ...plain, log_id: 0 });
});

test('the two dates of the validity row have a box each, side by side on the row', async () => {
  const b = (await idcard(`access_token=${token}&image=${formImage(png(201))}&id_card_side=back`)).json.words_result;
  const issue = b['签发日期'].location,
    expiry = b['失效日期'].location;
  assert.ok(issue.left + issue.width <= expiry.left + 1, `${JSON.stringify(issue)} then ${JSON.stringify(expiry)}`);
  assert.deepEqual([issue.top, issue.height], [expiry.top, expiry.height]);
  assert.ok(issue.width > 0 && expiry.width > 0);
  assert.notDeepEqual(b['签发机关'].location, issue);
});

test("a picture by address: this service fetches none and answers the cloud's address errors", async () => {
  const tk = `access_token=${token}`;
  const cases = [
    ['url=http%3A%2F%2Fexample.com%2Fcard.jpg', 282112],
    ['url=https%3A%2F%2F127.0.0.1%2Fcard.jpg', 282112],
    ['url=ftp%3A%2F%2Fexample.com%2Fcard.jpg', 282111],
    ['url=card.jpg', 282111],
    ['url=', 282114],
    [`url=http%3A%2F%2Fexample.com%2F${'a'.repeat(1010)}`, 282114],
    ['image=&url=http%3A%2F%2Fexample.com%2Fcard.jpg', 282112],
  ];
  for (const [fields, want] of cases) assert.equal(code(await general(`${tk}&${fields}`)), want, fields);
  // a picture given both ways: the picture is read, the address ignored
  const both = (
    await idcard(`${tk}&url=http%3A%2F%2Fexample.com%2Fx.jpg&image=${formImage(png(200))}&id_card_side=front`)
  ).json;
  assert.equal(both.words_result['姓名'].words, '张三');
});

test('log_id: a 64-bit integer in the JSON text, over the range a double holds', async () => {
  const ids = [];
  for (let i = 0; i < 12; i++) {
    const r =
      i % 2
        ? await request(svc.port, '/rest/2.0/ocr/v1/bankcard', { body: '' })
        : await general(`access_token=${token}&image=${formImage(png(200))}`);
    const m = /^\{"log_id":(\d+)[,}]/.exec(r.body);
    assert.ok(m, r.body.slice(0, 60));
    ids.push(BigInt(m[1]));
  }
  assert.ok(ids.every((id) => id > 0n && id < 2n ** 63n));
  assert.ok(ids.some((id) => id > 2n ** 53n));
  assert.equal(new Set(ids).size, ids.length);
});

test('general text: a card comes as its printed lines', async () => {
  const r = (await general(`access_token=${token}&image=${formImage(png(200))}`)).json;
  assert.deepEqual(
    r.words_result.map((w) => w.words),
    ['姓名张三', '性别女民族汉', '出生1949年12月31日', '住址某省某市某路1号', '公民身份号码11010519491231002X'],
  );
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
    for (const tag of [
      '<公告开始>',
      '<公告结束>',
      '<广告标题开始>暂无广告<广告标题结束>',
      '<广告链接开始>',
      '<广告链接结束>',
      '<最新版本>1.0<最新版本结束>',
      '<最新版本地址开始>',
      '<最新版本地址结束>',
      '<更新说明开始>',
      '<更新说明结束>',
    ]) {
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
    s.on('data', () => {});
    s.on('close', resolve);
    s.on('error', resolve);
  });
  await new Promise((resolve) => {
    const s = net.connect(svc.port, '127.0.0.1', () => {
      s.write('POST /rest/2.0/ocr/v1/general_basic HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc');
      s.destroy();
      resolve();
    });
    s.on('error', resolve);
  });
  assert.equal((await general(`access_token=${token}&image=${formImage(png(200))}`)).json.words_result_num, 5);
});

test('the picture read from the body as sent is the picture its decoded text gives', () => {
  const { imageBytes } = require('../src/server');
  const b64 = Buffer.from([0xff, 0xd8, 0xff, 0xfb, 0xef, 0xbe, 0x00]).toString('base64'); // has '+' and '/'
  const outcome = (image) => {
    try {
      return imageBytes(new Map([['image', image]])).toString('hex');
    } catch (e) {
      return e.code;
    }
  };
  const cases = [
    encodeURIComponent(b64),
    b64, // '+' unencoded: a space once decoded, taken back as '+'
    b64.replace('+', '%20'),
    encodeURIComponent(`data:image/jpeg;base64,${b64}`),
    `DATA:IMAGE/PNG;BASE64,${b64}`,
    encodeURIComponent(`data:image/jpeg;\nbase64,${b64}`), // broken inside the prefix: not a data URL
    encodeURIComponent(`${b64.slice(0, 4)}\r\n${b64.slice(4)}`),
    `${b64.slice(0, 4)}%0a%09${b64.slice(4)}`,
    `${b64.slice(0, -1)}%3D%0A%3D`, // padding broken by a line
    `${b64.slice(0, -1)}%3D%3D%3D`,
    `${b64.slice(0, -1)}%3DA`,
    `${b64}%C3%A9`,
    `${b64}%`,
    `${b64}%zz`,
    `%E4%B8`, // a broken UTF-8 sequence
    encodeURIComponent('data:image/jpeg;base64,'),
    '%0D%0A',
  ];
  for (const raw of cases) {
    const text = new URLSearchParams(`image=${raw}`).get('image');
    assert.equal(outcome(Buffer.from(raw, 'latin1')), outcome(text), raw);
  }
  assert.equal(outcome(Buffer.from(encodeURIComponent(b64))), Buffer.from(b64, 'base64').toString('hex'));
});
