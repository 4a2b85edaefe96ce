'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const jpeg = require('jpeg-js');
const { PNG } = require('pngjs');
const { decodePicture, pictureSize } = require('../src/decode');
const { decodeBmp } = require('../src/bmp');
const { pngClaiming, bmp24, pattern } = require('./helpers');

const FRONT = fs.readFileSync(path.join(__dirname, 'fixtures', 'front_003.jpg'));
const code = async (fn) => {
  try {
    await fn();
  } catch (e) {
    return e.code;
  }
  return 0;
};

test('JPEG, PNG and BMP decode to the same RGB pixels', async () => {
  const img = pattern(40, 30);
  const png = new PNG({ width: 40, height: 30 });
  for (let i = 0; i < 40 * 30; i++) {
    png.data[i * 4] = img.data[i * 3];
    png.data[i * 4 + 1] = img.data[i * 3 + 1];
    png.data[i * 4 + 2] = img.data[i * 3 + 2];
    png.data[i * 4 + 3] = 255;
  }
  const fromPng = await decodePicture(PNG.sync.write(png));
  assert.deepEqual([fromPng.width, fromPng.height], [40, 30]);
  assert.deepEqual(Buffer.from(fromPng.data), Buffer.from(img.data));
  const fromBmp = await decodePicture(bmp24(img));
  assert.deepEqual(Buffer.from(fromBmp.data), Buffer.from(img.data));
  const fromJpeg = await decodePicture(FRONT);
  assert.deepEqual([fromJpeg.width, fromJpeg.height], [1614, 1163]);
  assert.equal(fromJpeg.data.length, 1614 * 1163 * 3);
});

test('a picture twice the working size or more decodes halved, with the scale back to the one sent', async () => {
  const sharp = require('sharp');
  const solid = (width, height) =>
    sharp({ create: { width, height, channels: 3, background: { r: 200, g: 120, b: 40 } } });
  const cases = [
    ['a 12-megapixel photo', await solid(4000, 3000).jpeg().toBuffer(), [2000, 1500], 0.5],
    ['a 600-dpi A4 scan', await solid(4960, 7016).jpeg().toBuffer(), [1240, 1754], 0.25],
    ['the largest picture taken', await solid(8192, 6144).jpeg().toBuffer(), [2048, 1536], 0.25],
    ['just under twice: whole', await solid(3100, 2000).png().toBuffer(), [3100, 2000], 1],
    ['a large BMP', bmp24({ width: 3600, height: 40, data: new Uint8Array(3600 * 40 * 3).fill(90) }), [1800, 20], 0.5],
  ];
  for (const [why, bytes, size, scale] of cases) {
    const img = await decodePicture(bytes);
    assert.deepEqual([img.width, img.height, img.scale], [...size, scale], why);
    assert.equal(img.data.length, size[0] * size[1] * 3, why);
  }
});

test('BMP: top-down 32-bit and 8-bit palette pictures', async () => {
  // 2 x 2, top-down, 32 bits: red, green / blue, white
  const b = Buffer.alloc(54 + 16);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(2, 18);
  b.writeInt32LE(-2, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(32, 28);
  Buffer.from([0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0]).copy(b, 54);
  assert.deepEqual([...decodeBmp(b).data], [255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255]);
  // 3 x 1, bottom-up, 8 bits with a two-colour palette
  const p = Buffer.alloc(54 + 8 + 4);
  p.write('BM', 0, 'latin1');
  p.writeUInt32LE(p.length, 2);
  p.writeUInt32LE(62, 10);
  p.writeUInt32LE(40, 14);
  p.writeInt32LE(3, 18);
  p.writeInt32LE(1, 22);
  p.writeUInt16LE(1, 26);
  p.writeUInt16LE(8, 28);
  p.writeUInt32LE(2, 46);
  Buffer.from([10, 20, 30, 0, 200, 150, 100, 0]).copy(p, 54);
  Buffer.from([1, 0, 1, 0]).copy(p, 62);
  assert.deepEqual([...decodeBmp(p).data], [100, 150, 200, 30, 20, 10, 100, 150, 200]);
});

test('empty bytes: 216200; bytes of no picture format: 216201', async () => {
  assert.equal(await code(() => decodePicture(Buffer.alloc(0))), 216200);
  assert.equal(await code(() => decodePicture(Buffer.from('GIF89a....'))), 216201);
  assert.equal(await code(() => decodePicture(Buffer.from('hello world, not a picture'))), 216201);
});

test('a truncated picture is refused with 216201, whatever the format', async () => {
  // FRONT ends with its end marker (FF D9): a cut of 3 bytes or more reaches into the data
  for (const cut of [20, 600, Math.floor(FRONT.length / 2), FRONT.length - 3]) {
    assert.equal(await code(() => decodePicture(FRONT.subarray(0, cut))), 216201, `JPEG cut at ${cut}`);
  }
  const img = pattern(64, 64);
  const png = new PNG({ width: 64, height: 64 });
  png.data.fill(128);
  const pbytes = PNG.sync.write(png);
  assert.equal(await code(() => decodePicture(pbytes.subarray(0, pbytes.length - 30))), 216201, 'PNG');
  const b = bmp24(img);
  assert.equal(await code(() => decodePicture(b.subarray(0, b.length - 100))), 216201, 'BMP');
});

test('a JPEG missing only its end marker is read whole, baseline or progressive', async () => {
  const sharp = require('sharp');
  const progressive = await sharp(FRONT).jpeg({ progressive: true, quality: 80 }).toBuffer();
  const whole = await decodePicture(FRONT);
  for (const [why, bytes, cut] of [
    ['both bytes of the marker lost', FRONT, 2],
    ['its second byte lost', FRONT, 1],
    ['progressive', progressive, 2],
  ]) {
    const img = await decodePicture(bytes.subarray(0, bytes.length - cut));
    const full = bytes === FRONT ? whole : await decodePicture(bytes);
    assert.deepEqual([img.width, img.height], [full.width, full.height], why);
    assert.ok(Buffer.from(img.data).equals(Buffer.from(full.data)), `${why}: the same pixels`);
  }
});

test('a 50000 x 50000 PNG bomb is refused quickly with 216202, before decoding', async () => {
  const bomb = pngClaiming(50000, 50000, 40); // a few hundred kB claiming 7.5 GB of pixels
  const t0 = process.hrtime.bigint();
  assert.equal(await code(() => decodePicture(bomb)), 216202);
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  assert.ok(ms < 50, `took ${ms} ms`);
  assert.deepEqual(pictureSize(bomb), { kind: 'png', width: 50000, height: 50000 });
});

test('sides over 8192 or under 15 pixels: 216202, read from the header', async () => {
  const big = jpeg.encode({ width: 16, height: 16, data: Buffer.alloc(16 * 16 * 4, 200) }, 80).data;
  // patch the frame header to claim 8193 x 16
  const sof = big.indexOf(Buffer.from([0xff, 0xc0]));
  big.writeUInt16BE(8193, sof + 7);
  assert.equal(await code(() => decodePicture(big)), 216202);
  assert.equal(await code(() => decodePicture(pngClaiming(8193, 100))), 216202);
  assert.equal(await code(() => decodePicture(bmp24(pattern(10, 10)))), 216202);
  assert.equal((await decodePicture(bmp24(pattern(15, 15)))).width, 15);
});

test('EXIF orientation turns the stored pixels upright; grey and transparent pictures come out RGB on white', async () => {
  const sharp = require('sharp');
  // 30 x 20 stored picture whose top-left 10 x 10 corner alone is red
  const raw = Buffer.alloc(30 * 20 * 3, 255);
  for (let y = 0; y < 10; y++)
    for (let x = 0; x < 10; x++) {
      raw[(y * 30 + x) * 3 + 1] = 0;
      raw[(y * 30 + x) * 3 + 2] = 0;
    }
  const png = (orientation) =>
    sharp(raw, { raw: { width: 30, height: 20, channels: 3 } })
      .png()
      .withMetadata({ orientation })
      .toBuffer();
  // tag -> upright size and the corner of the upright picture the red square lands in
  const cases = [
    [1, 30, 20, [0, 0]],
    [3, 30, 20, [20, 10]],
    [6, 20, 30, [10, 0]],
    [8, 20, 30, [0, 20]],
  ];
  for (const [orientation, w, h, corner] of cases) {
    const img = await decodePicture(await png(orientation));
    assert.deepEqual([img.width, img.height], [w, h], `orientation ${orientation}`);
    let minX = w,
      minY = h,
      n = 0;
    for (let i = 0; i < w * h; i++) {
      if (img.data[i * 3 + 1] < 128) {
        n++;
        minX = Math.min(minX, i % w);
        minY = Math.min(minY, Math.floor(i / w));
      }
    }
    assert.deepEqual([n, [minX, minY]], [100, corner], `orientation ${orientation}`);
  }
  const grey = await decodePicture(
    await sharp(Buffer.alloc(16 * 16, 90), { raw: { width: 16, height: 16, channels: 1 } })
      .png()
      .toBuffer(),
  );
  assert.deepEqual([...grey.data.subarray(0, 3)], [90, 90, 90]);
  const clear = await decodePicture(
    await sharp(Buffer.alloc(16 * 16 * 4, 0), { raw: { width: 16, height: 16, channels: 4 } })
      .png()
      .toBuffer(),
  );
  assert.deepEqual([...clear.data.subarray(0, 3)], [255, 255, 255]);
});
