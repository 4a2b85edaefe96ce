'use strict';
// The vendor's official Node SDK against this service, unchanged but for the host: its own
// request interceptor sends everything to the service on loopback. The real models read the
// development cards.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const sharp = require('sharp');
const { ocr: AipOcr, HttpClient } = require('baidu-aip-sdk');
const DevAuth = require('baidu-aip-sdk/src/auth/devAuth');
const { Engine } = require('../src/engine');
const { LIFETIME } = require('../src/token');
const { CLIENT_ID, CLIENT_SECRET } = require('../src/config');
const { startService } = require('./helpers');

const fx = (n) => path.join(__dirname, 'fixtures', n);
const truth = (n) => JSON.parse(fs.readFileSync(fx(n)));
const base64 = (bytes) => Buffer.from(bytes).toString('base64');
const words = (r) => Object.fromEntries(Object.entries(r.words_result).map(([k, v]) => [k, v.words]));
const pick = (o, keys) => Object.fromEntries(keys.map((k) => [k, o[k]]));
const FRONT_KEYS = ['姓名', '性别', '民族', '出生', '住址', '公民身份号码'];
const BACK_KEYS = ['签发机关', '签发日期', '失效日期'];

const FRONT = base64(fs.readFileSync(fx('front_003.jpg')));
const BACK = base64(fs.readFileSync(fx('back_002.jpg')));

let svc,
  client,
  now = Math.floor(Date.now() / 1000);
const newClient = () => new AipOcr('0', CLIENT_ID, CLIENT_SECRET);

test.before(async () => {
  svc = await startService({ engine: Engine.load(), nowSeconds: () => now });
  HttpClient.setRequestInterceptor((options) => ({
    ...options,
    url: options.url.replace(/^https:\/\/aip\.baidubce\.com/, `http://127.0.0.1:${svc.port}`),
    proxy: null,
    // the SDK's own 10 s is short for a recognition on a busy test machine
    timeout: 120000,
  }));
  client = newClient();
});
test.after(async () => {
  HttpClient.setRequestInterceptor(null);
  await svc.close();
});

const ROWS = [
  {
    name: "token: the SDK's own token request gets a token with the scope it checks for",
    call: () => new DevAuth(CLIENT_ID, CLIENT_SECRET).getToken(),
    check: (t) => {
      assert.match(t.token, /^24\./);
      assert.equal(t.expireTime, LIFETIME);
      assert.equal(t.hasScope(), true);
    },
  },
  {
    name: 'a front: every field, with confidence and risk type when asked',
    call: () => client.idcard(FRONT, 'front', { detect_risk: 'true', probability: 'true' }),
    check: (r) => {
      assert.deepEqual(words(r), pick(truth('front_003.json').fields, FRONT_KEYS));
      assert.equal(r.image_status, 'normal');
      assert.equal(r.idcard_number_type, 1);
      assert.equal(r.risk_type, 'unknown');
      assert.equal(r.words_result_num, 6);
      for (const f of Object.values(r.words_result)) assert.ok(f.probability.average > 0.5 && f.location.width > 0);
    },
  },
  {
    name: 'a back: the dates in boxes of their own',
    call: () => client.idcard(BACK, 'back'),
    check: (r) => {
      assert.deepEqual(words(r), pick(truth('back_002.json').fields, BACK_KEYS));
      assert.equal(r.image_status, 'normal');
      assert.notDeepEqual(r.words_result['签发日期'].location, r.words_result['失效日期'].location);
    },
  },
  {
    name: 'general text: the printed lines',
    call: () => client.generalBasic(FRONT),
    check: (r) => {
      assert.deepEqual(
        r.words_result.map((w) => w.words),
        truth('front_003.json').printed_lines,
      );
      assert.equal(r.words_result_num, r.words_result.length);
    },
  },
  {
    name: 'a reversed side: the back sent as a front is read, and said to be the other side',
    call: () => client.idcard(BACK, 'front'),
    check: (r) => {
      assert.equal(r.error_code, undefined);
      assert.equal(r.image_status, 'reversed_side');
      assert.deepEqual(words(r), pick(truth('back_002.json').fields, BACK_KEYS));
    },
  },
  {
    name: 'a page with both sides: the front read, the back reported in a member the SDK passes through',
    call: () => client.idcard(base64(fs.readFileSync(fx('page_004.jpg'))), 'front'),
    check: (r) => {
      assert.deepEqual(words(r), pick(truth('page_004.json').sides.front, FRONT_KEYS));
      assert.equal(r.image_status, 'normal');
      assert.equal(r.other_side_card.side, 'back');
      assert.ok(r.other_side_card.location.top > 877, JSON.stringify(r.other_side_card));
    },
  },
  {
    name: 'a blank picture: no card',
    call: async () =>
      client.idcard(
        base64(
          await sharp({ create: { width: 300, height: 200, channels: 3, background: '#f0f0f0' } })
            .png()
            .toBuffer(),
        ),
        'front',
      ),
    check: (r) => {
      assert.equal(r.error_code, undefined);
      assert.equal(r.image_status, 'non_idcard');
      assert.deepEqual([r.words_result_num, r.idcard_number_type], [0, -1]);
    },
  },
  {
    name: 'a card turned 90° counter-clockwise, with detect_direction: read, and the turn told',
    call: async () =>
      client.idcard(
        base64(
          await sharp(fs.readFileSync(fx('front_003.jpg')))
            .rotate(-90)
            .jpeg()
            .toBuffer(),
        ),
        'front',
        { detect_direction: 'true' },
      ),
    check: (r) => {
      assert.equal(r.direction, 1);
      assert.deepEqual(words(r), pick(truth('front_003.json').fields, FRONT_KEYS));
      // boxes on the picture as sent, where the number's row runs up the picture
      const n = r.words_result['公民身份号码'].location;
      assert.ok(n.height > 2 * n.width, JSON.stringify(n));
    },
  },
  {
    name: 'an expired token: 111',
    call: async () => {
      const late = newClient();
      await late.pms;
      now += LIFETIME + 1;
      try {
        return await late.generalBasic(FRONT);
      } finally {
        now -= LIFETIME + 1;
      }
    },
    check: (r) => assert.deepEqual([r.error_code, r.error_msg], [111, 'Access token expired']),
  },
];

for (const row of ROWS) {
  test(row.name, { todo: row.todo }, async () => row.check(await row.call()));
}
