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

let svc, token, engineP;
test.before(async () => {
  engineP = Engine.load();
  // loading blocks the event loop for seconds at a time: a kept-alive connection whose idle timer
  // ran out meanwhile is closed under the next request (ECONNRESET on a busy machine)
  await engineP;
  svc = await startService({ engine: engineP });
  const body = `grant_type=client_credentials&client_id=${CLIENT_ID}&client_secret=${CLIENT_SECRET}`;
  token = (await request(svc.port, '/oauth/2.0/token', { body })).json.access_token;
});
test.after(() => svc.close());

const post = (p, bytes, extra = '') =>
  request(svc.port, p, {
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
  assert.deepEqual(
    r.words_result.map((w) => w.words),
    printed,
  );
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

test('turned pictures read upright, and the answer says how they were turned', async () => {
  const sharp = require('sharp');
  // clockwise turn of the stored pixels -> the vendor's direction (3: turned 90 degrees clockwise)
  const cases = [
    ['front_003', 90, 3],
    ['back_002', 180, 2],
    ['front_003', 270, 1],
  ];
  for (const [name, degrees, direction] of cases) {
    const side = name.startsWith('front') ? 'front' : 'back';
    const bytes = await sharp(fs.readFileSync(fx(`${name}.jpg`)))
      .rotate(degrees)
      .jpeg({ quality: 90 })
      .toBuffer();
    const r = (await post('/rest/2.0/ocr/v1/idcard', bytes, `&id_card_side=${side}&detect_direction=true`)).json;
    const want = truth(`${name}.json`);
    assert.deepEqual(words(r), pick(want, Object.keys(words(r))), `${name} turned ${degrees}`);
    assert.equal(Object.keys(words(r)).length, side === 'front' ? 6 : 3);
    assert.equal(r.direction, direction, `${name} turned ${degrees}`);
  }
});

// A card picture laid on a dark desk W x H, its corners at `outline` (clockwise from top left),
// as a camera sees it.
async function onDesk(card, outline, W, H, desk = [60, 45, 35]) {
  const { loadCv, withMats } = require('../src/cv');
  const cv = await loadCv();
  return withMats((track) => {
    const src = track(new cv.Mat(card.height, card.width, cv.CV_8UC3));
    src.data.set(card.data);
    const from = [
      [0, 0],
      [card.width, 0],
      [card.width, card.height],
      [0, card.height],
    ];
    const m = track(
      cv.getPerspectiveTransform(
        track(cv.matFromArray(4, 1, cv.CV_32FC2, from.flat())),
        track(cv.matFromArray(4, 1, cv.CV_32FC2, outline.flat())),
      ),
    );
    const dst = track(new cv.Mat());
    const size = new cv.Size(W, H);
    cv.warpPerspective(src, dst, m, size, cv.INTER_LINEAR, cv.BORDER_CONSTANT, new cv.Scalar(...desk, 255));
    return { width: W, height: H, data: new Uint8Array(dst.data) };
  });
}

test('a card photographed at a slant on a dark desk is found, flattened and read; a 12-megapixel photo of it too', async () => {
  const sharp = require('sharp');
  const card = await decodePicture(fs.readFileSync(fx('back_002.jpg')));
  // the far edge of the card shorter than the near one, as a camera tilted ~20 degrees sees it
  const outline = [
    [420, 260],
    [1230, 300],
    [1330, 860],
    [300, 820],
  ];
  const locs = [];
  for (const k of [1, 2.5]) {
    const W = Math.round(1600 * k),
      H = Math.round(1100 * k);
    const to = outline.map(([x, y]) => [x * k, y * k]);
    const desk = await onDesk(card, to, W, H);
    const bytes =
      k === 1
        ? bmp24(desk)
        : await sharp(Buffer.from(desk.data), { raw: { width: W, height: H, channels: 3 } })
            .jpeg({ quality: 90 })
            .toBuffer();
    const r = (await post('/rest/2.0/ocr/v1/idcard', bytes, '&id_card_side=back')).json;
    assert.deepEqual(words(r), pick(truth('back_002.json'), ['签发机关', '签发日期', '失效日期']), `${W} x ${H}`);
    // the boxes are the picture's as sent: the issuing authority lies within the card's outline,
    // in the large photo where it lies in the small one, k times as far out
    const loc = r.words_result['签发机关'].location;
    assert.ok(
      loc.left > 300 * k && loc.left + loc.width < 1330 * k && loc.top > 260 * k && loc.top + loc.height < 860 * k,
      `${W} x ${H}: ${JSON.stringify(loc)}`,
    );
    locs.push({ k, loc });
  }
  const [small, large] = locs;
  for (const key of ['left', 'top', 'width', 'height']) {
    assert.ok(
      Math.abs(large.loc[key] - large.k * small.loc[key]) < 0.03 * large.k * small.loc.width,
      `${key}: ${JSON.stringify(locs)}`,
    );
  }
});

test('a card turned far or tilted steeply on a desk is read whole', async () => {
  const card = await decodePicture(fs.readFileSync(fx('front_003.jpg')));
  const W = 1600,
    H = 1100;
  const turned = (degrees) => {
    const a = (degrees * Math.PI) / 180,
      [hw, hh] = [400, 252];
    return [
      [-hw, -hh],
      [hw, -hh],
      [hw, hh],
      [-hw, hh],
    ].map(([x, y]) => [800 + x * Math.cos(a) - y * Math.sin(a), 550 + x * Math.sin(a) + y * Math.cos(a)]);
  };
  const outlines = {
    'turned 25 degrees': [turned(25)],
    'turned -24 degrees': [turned(-24)],
    // the far end much the smaller: the upper edge rises 10 degrees, the lower falls 3
    'tilted steeply': [
      [
        [380, 420],
        [1200, 275],
        [1240, 780],
        [360, 820],
      ],
    ],
    // on a sheet as light as the scan's paper, no edge outlines it
    'turned 26 degrees on a white sheet': [turned(26), [246, 246, 246]],
  };
  for (const [what, [to, sheet]] of Object.entries(outlines)) {
    const desk = await onDesk(card, to, W, H, sheet);
    const r = (await post('/rest/2.0/ocr/v1/idcard', bmp24(desk), '&id_card_side=front')).json;
    assert.deepEqual(words(r), pick(truth('front_003.json'), FRONT_KEYS), what);
  }
});

test('a card small in a large picture is read whole, on a desk or in a photo shown on a screen', async () => {
  const sharp = require('sharp');
  // a whole screen captured, the card on it some 350 pixels wide, turned 3 degrees: a third of that
  // in the detector's input, its print some 3 pixels high there
  const W = 1920,
    H = 1080;
  const turned = (w, h, cx, cy) => {
    const a = (3 * Math.PI) / 180;
    return [
      [-w / 2, -h / 2],
      [w / 2, -h / 2],
      [w / 2, h / 2],
      [-w / 2, h / 2],
    ].map(([x, y]) => [cx + x * Math.cos(a) - y * Math.sin(a), cy + x * Math.sin(a) + y * Math.cos(a)]);
  };
  const jpeg = (pic) =>
    sharp(Buffer.from(pic.data), { raw: { width: pic.width, height: pic.height, channels: 3 } })
      .jpeg({ quality: 90 })
      .toBuffer();
  // the card on a dark desk filling the screen; or on a grey-green one, in a photo a viewer shows
  // 1000 x 620 on a light screen (the photo's outline is found, the card's is too faint for it)
  const onScreen = async (card, w) => {
    const [PW, PH] = [1000, 620];
    const photo = await onDesk(
      card,
      turned(w, (w * card.height) / card.width, PW / 2, PH / 2),
      PW,
      PH,
      [150, 160, 150],
    );
    const screen = { width: W, height: H, data: new Uint8Array(W * H * 3).fill(236) };
    for (let y = 0; y < PH; y++)
      screen.data.set(photo.data.subarray(y * PW * 3, (y + 1) * PW * 3), ((y + 230) * W + 460) * 3);
    return screen;
  };
  for (const [name, side, keys] of [
    ['back_002', 'back', ['签发机关', '签发日期', '失效日期']],
    ['front_003', 'front', FRONT_KEYS],
  ]) {
    const card = await decodePicture(fs.readFileSync(fx(`${name}.jpg`)));
    const pictures = {
      'on a desk': await onDesk(card, turned(420, (420 * card.height) / card.width, W / 2, H / 2), W, H),
      'in a photo on a screen': await onScreen(card, 440),
    };
    for (const [where, pic] of Object.entries(pictures)) {
      const r = (await post('/rest/2.0/ocr/v1/idcard', await jpeg(pic), `&id_card_side=${side}`)).json;
      assert.deepEqual(words(r), pick(truth(`${name}.json`), keys), `${name} ${where}`);
      assert.equal(r.image_status, 'normal', `${name} ${where}`);
    }
  }
  // front_003's light card on a white sheet, the sheet laid on a white screen: no edge shows
  // around the card, 300 pixels wide, its print some 4 pixels high in the detector's input
  const card = await decodePicture(fs.readFileSync(fx('front_003.jpg')));
  const pic = await onDesk(card, turned(380, (380 * card.height) / card.width, W / 2, H / 2), W, H, [247, 247, 245]);
  const r = (await post('/rest/2.0/ocr/v1/idcard', await jpeg(pic), '&id_card_side=front')).json;
  assert.deepEqual(words(r), pick(truth('front_003.json'), FRONT_KEYS), 'on a sheet as light as itself');
});

test('a blurred picture is answered as blurred, with what could be read; a sharp one as normal', async () => {
  const sharp = require('sharp');
  const original = fs.readFileSync(fx('back_002.jpg'));
  const blurred = await sharp(original).blur(5).jpeg({ quality: 90 }).toBuffer();
  for (const [bytes, status] of [
    [original, 'normal'],
    [blurred, 'blurred'],
  ]) {
    const r = (await post('/rest/2.0/ocr/v1/idcard', bytes, '&id_card_side=back')).json;
    assert.equal(r.image_status, status, JSON.stringify(r));
    assert.ok(r.words_result && '签发机关' in r.words_result);
  }
});

test('a card standing on its side in a screenshot: its two address rows are read apart', async () => {
  // small print turned by a quarter: read where the picture shows it, the address rows ran together
  const r = (
    await post(
      '/rest/2.0/ocr/v1/idcard',
      fs.readFileSync(fx('screen_turned.jpg')),
      '&id_card_side=front&detect_direction=true',
    )
  ).json;
  assert.deepEqual(words(r), pick(truth('screen_turned.json'), FRONT_KEYS));
  assert.equal(r.direction, 3);
});

test('both sides photographed side by side: the side asked for is read', async () => {
  const sharp = require('sharp');
  const side = async (name) =>
    sharp(fs.readFileSync(fx(`${name}.jpg`)))
      .resize({ width: 700 })
      .toBuffer();
  const bytes = await sharp({ create: { width: 1600, height: 900, channels: 3, background: { r: 60, g: 50, b: 45 } } })
    .composite([
      { input: await side('front_003'), left: 60, top: 200 },
      { input: await side('back_002'), left: 840, top: 220 },
    ])
    .jpeg({ quality: 90 })
    .toBuffer();
  const front = (await post('/rest/2.0/ocr/v1/idcard', bytes, '&id_card_side=front')).json;
  assert.deepEqual(words(front), pick(truth('front_003.json'), FRONT_KEYS));
  assert.equal(front.other_side_card.side, 'back');
  // each card lies within its own picture pasted on the desk
  assert.ok(front.other_side_card.location.left >= 840, JSON.stringify(front.other_side_card));
  const back = (await post('/rest/2.0/ocr/v1/idcard', bytes, '&id_card_side=back')).json;
  assert.deepEqual(words(back), pick(truth('back_002.json'), ['签发机关', '签发日期', '失效日期']));
  assert.equal(back.other_side_card.side, 'front');
  const { left, width } = back.other_side_card.location;
  assert.ok(left >= 60 && left + width <= 760, JSON.stringify(back.other_side_card));
  // the general text: both cards' printed lines, the left card's first
  const lines = (await post('/rest/2.0/ocr/v1/general_basic', bytes)).json.words_result.map((w) => w.words);
  const printed = (name) => JSON.parse(fs.readFileSync(fx(`${name}.json`))).printed_lines;
  const at = (line) => lines.indexOf(line);
  assert.ok(
    printed('front_003').every((l) => at(l) >= 0) && printed('back_002').every((l) => at(l) >= 0),
    lines.join('|'),
  );
  assert.ok(at(printed('front_003')[0]) < at(printed('back_002')[0]), lines.join('|'));
});

const BACK_KEYS = ['签发机关', '签发日期', '失效日期'];

// A photocopy page (A4, 150 dpi, from the stacks set): one person's front above the back, on
// white paper, with no card edge to find.
test('a page with both sides: the side asked for is read where it lies, the other side reported', async () => {
  const sharp = require('sharp');
  const page = fs.readFileSync(fx('page_004.jpg'));
  const sides = JSON.parse(fs.readFileSync(fx('page_004.json'))).sides;
  // the same page as a 600-dpi A4 scan: 4960 x 7016, decoded at a quarter
  const scan = await sharp(page).resize(4960, 7016).jpeg({ quality: 80 }).toBuffer();
  for (const [why, bytes, scale] of [
    ['150 dpi', page, 1],
    ['600 dpi', scan, 4],
  ]) {
    for (const [side, keys, other] of [
      ['front', FRONT_KEYS, 'back'],
      ['back', BACK_KEYS, 'front'],
    ]) {
      const r = (await post('/rest/2.0/ocr/v1/idcard', bytes, `&id_card_side=${side}`)).json;
      assert.equal(r.image_status, 'normal', `${why} ${side}`);
      assert.deepEqual(words(r), pick(sides[side], keys), `${why} ${side}`);
      assert.equal(r.other_side_card?.side, other, `${why} ${side}`);
      // the front lies above the back, the page's middle between them
      const { top, height } = r.other_side_card.location;
      assert.ok(side === 'front' ? top > 877 * scale : top + height < 877 * scale, `${why}: ${top}`);
      for (const f of Object.values(r.words_result)) {
        const { left, top: y, width, height: h } = f.location;
        assert.ok(left >= 0 && y >= 0 && left + width <= 1240 * scale && y + h <= 1754 * scale, `${why}: inside`);
      }
    }
  }
  const general = (await post('/rest/2.0/ocr/v1/general_basic', page)).json.words_result.map((w) => w.words);
  const at = (line) => general.indexOf(line);
  assert.ok(at(`姓名${sides.front['姓名']}`) >= 0, general.join('|'));
  assert.ok(
    at(`公民身份号码${sides.front['公民身份号码']}`) < at(`签发机关${sides.back['签发机关']}`),
    general.join('|'),
  );
  const single = (await post('/rest/2.0/ocr/v1/idcard', fs.readFileSync(fx('front_003.jpg')), '&id_card_side=back'))
    .json;
  assert.deepEqual([single.image_status, single.other_side_card], ['reversed_side', undefined], 'one card');
});

test("a name character outside the model's list, read as no character, gives its field probability min 0", async () => {
  // 卢嬿德 reads 卢德 and 孟佳嬿 reads 孟佳, every character read surely: 嬿 is not in the list
  for (const name of ['front_002', 'front_041']) {
    const bytes = fs.readFileSync(fx(`${name}.jpg`));
    const r = (await post('/rest/2.0/ocr/v1/idcard', bytes, '&id_card_side=front&probability=true')).json;
    assert.equal(r.words_result['姓名'].probability.min, 0, `${name}: ${JSON.stringify(r.words_result['姓名'])}`);
    for (const [k, f] of Object.entries(r.words_result))
      if (k !== '姓名') assert.ok(f.probability.min > 0, `${name} ${k}`);
    const g = (await post('/rest/2.0/ocr/v1/general_basic', bytes, '&probability=true')).json.words_result;
    const nameLine = g.find((w) => w.words.startsWith('姓名'));
    assert.equal(nameLine.probability.min, 0, `${name}: ${JSON.stringify(nameLine)}`);
  }
  // clean cards: no field marked
  for (const [name, side] of [
    ['front_003', 'front'],
    ['back_002', 'back'],
  ]) {
    const bytes = fs.readFileSync(fx(`${name}.jpg`));
    const r = (await post('/rest/2.0/ocr/v1/idcard', bytes, `&id_card_side=${side}&probability=true`)).json;
    for (const [k, f] of Object.entries(r.words_result)) assert.ok(f.probability.min > 0, `${name} ${k}`);
  }
});

test('lines recognised together read as each does alone, their characters in the same places', async () => {
  const engine = await engineP;
  for (const name of ['front_003.jpg', 'back_002.jpg']) {
    const img = await decodePicture(fs.readFileSync(fx(name)));
    const boxes = await engine.detect(img);
    const together = await engine.recognizeBoxes(img, boxes);
    assert.ok(together.length >= 4, `${name}: ${together.length} lines`);
    for (const line of together) {
      const alone = await engine.recognizeBox(img, line.box);
      assert.equal(line.text, alone.text);
      line.chars.forEach((c, i) =>
        assert.ok(Math.hypot(c.x - alone.chars[i].x, c.y - alone.chars[i].y) < 1, `${name} ${c.ch}`),
      );
    }
  }
});

test('pictures read at the same time read as each does alone', async () => {
  // their reads take turns at every model run: one's work arrays must not be another's
  const engine = await engineP;
  const imgs = await Promise.all(['front_003.jpg', 'back_002.jpg'].map((f) => decodePicture(fs.readFileSync(fx(f)))));
  const textOf = (r) => r.lines.map((l) => l.text);
  const alone = [];
  for (const img of imgs) alone.push(textOf(await engine.read(img)));
  const together = await Promise.all([...imgs, ...imgs].map((img) => engine.read(img)));
  assert.deepEqual(together.map(textOf), [...alone, ...alone]);
});
