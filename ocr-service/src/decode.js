'use strict';
// Picture intake: recognises JPEG, PNG and BMP by their first bytes, checks the size written in
// the header before anything is decoded (so a small file that claims a huge picture is refused at
// once), then decodes to 8-bit RGB. Nothing is ever written to disk.

const jpeg = require('jpeg-js');
const { PNG } = require('pngjs');
const { decodeBmp, bmpHeader } = require('./bmp');
const { OcrError } = require('./errors');

const MAX_SIDE = 4096;
const MIN_SIDE = 15;

function sniff(buf) {
  if (buf.length >= 3 && buf[0] === 0xff && buf[1] === 0xd8 && buf[2] === 0xff) return 'jpeg';
  if (buf.length >= 8 && buf.readUInt32BE(0) === 0x89504e47 && buf.readUInt32BE(4) === 0x0d0a1a0a) return 'png';
  if (buf.length >= 2 && buf[0] === 0x42 && buf[1] === 0x4d) return 'bmp';
  return null;
}

// Width and height from the JPEG frame header (SOFn), or null.
function jpegSize(buf) {
  let i = 2;
  while (i + 4 <= buf.length) {
    if (buf[i] !== 0xff) { i++; continue; }
    const m = buf[i + 1];
    if (m === 0xff) { i++; continue; }
    if (m === 0xd8 || m === 0x01 || (m >= 0xd0 && m <= 0xd7)) { i += 2; continue; }
    if (m === 0xd9 || m === 0xda) return null;
    const len = buf.readUInt16BE(i + 2);
    const isSof = m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc;
    if (isSof) {
      if (i + 9 > buf.length) return null;
      return { height: buf.readUInt16BE(i + 5), width: buf.readUInt16BE(i + 7) };
    }
    i += 2 + len;
  }
  return null;
}

function pngSize(buf) {
  if (buf.length < 24 || buf.toString('latin1', 12, 16) !== 'IHDR') return null;
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20) };
}

// Header size of the picture, or throws 216201 when the bytes are no picture we read.
function pictureSize(buf) {
  const kind = sniff(buf);
  let size = null;
  if (kind === 'jpeg') size = jpegSize(buf);
  else if (kind === 'png') size = pngSize(buf);
  else if (kind === 'bmp') size = bmpHeader(buf);
  if (!size) throw new OcrError(216201);
  return { kind, width: size.width, height: size.height };
}

function checkSize(width, height) {
  if (width > MAX_SIDE || height > MAX_SIDE) throw new OcrError(216202);
  if (width < MIN_SIDE || height < MIN_SIDE) throw new OcrError(216202);
}

function rgbaToRgb(rgba, width, height) {
  const n = width * height;
  const out = new Uint8Array(n * 3);
  for (let i = 0, j = 0; i < n; i++, j += 3) {
    const o = i * 4;
    const a = rgba[o + 3];
    if (a === 255) {
      out[j] = rgba[o]; out[j + 1] = rgba[o + 1]; out[j + 2] = rgba[o + 2];
    } else {
      // Transparent parts are shown on white, as a viewer would show them.
      const k = a / 255, w = 255 * (1 - k);
      out[j] = rgba[o] * k + w; out[j + 1] = rgba[o + 1] * k + w; out[j + 2] = rgba[o + 2] * k + w;
    }
  }
  return out;
}

// Decodes picture bytes to { width, height, data: RGB bytes }. Throws OcrError 216200 (empty),
// 216201 (not a JPEG/PNG/BMP, or damaged) or 216202 (a side over 4096 or under 15 pixels).
function decodePicture(buf) {
  if (!buf || buf.length === 0) throw new OcrError(216200);
  const { kind, width, height } = pictureSize(buf);
  checkSize(width, height);
  let img;
  try {
    if (kind === 'jpeg') {
      const d = jpeg.decode(buf, {
        useTArray: true, formatAsRGBA: false, tolerantDecoding: true,
        maxResolutionInMP: 17, maxMemoryUsageInMB: 256,
      });
      img = { width: d.width, height: d.height, data: d.data };
    } else if (kind === 'png') {
      const d = PNG.sync.read(buf);
      img = { width: d.width, height: d.height, data: rgbaToRgb(d.data, d.width, d.height) };
    } else {
      img = decodeBmp(buf);
    }
  } catch (e) {
    if (e instanceof OcrError) throw e;
    throw new OcrError(216201);
  }
  if (img.width !== width || img.height !== height || img.data.length < width * height * 3) {
    throw new OcrError(216201);
  }
  return img;
}

module.exports = { decodePicture, pictureSize, sniff, MAX_SIDE, MIN_SIDE };
