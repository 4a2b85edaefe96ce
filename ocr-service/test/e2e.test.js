'use strict';
// End to end with the real models: the service answers development cards through HTTP as the
// program sends them. Needs the npm packages (scripts/setup-ocr-service).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Engine } = require('../src/engine');
const { decodePicture } = require('../src/decode');
const { startService, request, formImage, bmp24, rotateScale } = require('./helpers');
const { CLIENT_ID, CLIENT_SECRET } = require('../src/config');

const fx = (n) => path.join(__dirname, 'fixtures', n);
const truth = (n) => JSON.parse(fs.readFileSync(fx(n))).fields;
const words = (r) => Object.fromEntries(Object.entries(r.words_result).map(([k, v]) => [k, v.words]));
const pick = (o, keys) => Object.fromEntries(keys.map((k) => [k, o[k]]));
const FRONT_KEYS = ['姓名', '性别', '民族', '出生', '住址', '公民身份号码'];

let svc, token;
test.before(async () => {
  svc = await startService({ engine: Engine.load() });
  const body = `grant_type=client_credentials&client_id=${CLIENT_ID}&client_secret=${CLIENT_SECRET}`;
  token = (await request(svc.port, '/oauth/2.0/token', { body })).json.access_token;
});
test.after(() => svc.close());

const post = (p, bytes, extra = '') => request(svc.port, p, {
  body: `access_token=${token}&image=${formImage(bytes)}${extra}`,
  headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
});

test('front_003: every field of the identity-card answer', async () => {
  const r = (await post('/rest/2.0/ocr/v1/idcard', fs.readFileSync(fx('front_003.jpg')), '&id_card_side=front')).json;
  assert.deepEqual(words(r), pick(truth('front_003.json'), FRONT_KEYS));
});

test('back_002: issuing authority and validity, 长期 kept', async () => {
  const r = (await post('/rest/2.0/ocr/v1/idcard', fs.readFileSync(fx('back_002.jpg')), '&id_card_side=back')).json;
  assert.deepEqual(words(r), pick(truth('back_002.json'), ['签发机关', '签发日期', '失效日期']));
});

test('general text of front_003: the printed lines', async () => {
  const r = (await post('/rest/2.0/ocr/v1/general_basic', fs.readFileSync(fx('front_003.jpg')))).json;
  const printed = JSON.parse(fs.readFileSync(fx('front_003.json'))).printed_lines;
  assert.deepEqual(r.words_result.map((w) => w.words), printed);
});

test('a turned and shrunk card sent as BMP: the layout still fits', async () => {
  const img = await decodePicture(fs.readFileSync(fx('front_003.jpg')));
  const turned = rotateScale(img, 9, 0.62);
  const r = (await post('/rest/2.0/ocr/v1/idcard', bmp24(turned), '&id_card_side=front')).json;
  assert.equal(r.error_code, undefined, JSON.stringify(r));
  assert.deepEqual(words(r), pick(truth('front_003.json'), FRONT_KEYS));
});

test('a picture without a card: no card, answered without an error as the cloud answers it', async () => {
  const blank = { width: 300, height: 200, data: new Uint8Array(300 * 200 * 3).fill(240) };
  const r = (await post('/rest/2.0/ocr/v1/idcard', bmp24(blank), '&id_card_side=front')).json;
  assert.equal(r.error_code, undefined);
  assert.deepEqual([r.image_status, r.words_result_num, r.idcard_number_type], ['non_idcard', 0, -1]);
});
