'use strict';
// Picture intake: recognises JPEG, PNG and BMP by their first bytes, checks the size written in
// the header before anything is decoded (so a small file that claims a huge picture is refused at
// once), then decodes to 8-bit RGB, turned upright as the EXIF orientation tag says (phones store
// the pixels as the sensor saw them and only tag the turn). Nothing is ever written to disk.

const sharp = require('sharp');
const { decodeBmp, bmpHeader } = require('./bmp');
const { OcrError } = require('./errors');

// Decoded pictures are used once: libvips keeps no copies of them or of its operations. One
// thread a picture: decoding is a small part of a request, and each thread of libvips's own
// would keep a heap of its own.
sharp.cache(false);
sharp.concurrency(1);

// The vendor's documented limit: a 600-dpi A4 scan (4960 x 7016) fits; such a scan is decoded at
// a reduced size (see workingSide), so its pixels are never all held.
const MAX_SIDE = 8192;
const MIN_SIDE = 15;
// A phone's 12-megapixel photo holds the card at twice the resolution reading needs (the card
// is flattened to at most 960 pixels wide, text found at 640): a picture whose longer side is
// twice this or more is decoded at a half (a quarter, ...) of its size. Decoding takes as long
// (libvips decodes a JPEG whole for a halving), but the pixels held per request, and every step
// after decoding, shrink to a quarter (or less).
const WORK_SIDE = 1600;

// The longer side a picture is decoded to: halved while it stays WORK_SIDE or more.
function workingSide(long, least = WORK_SIDE) {
  let side = long;
  while (side / 2 >= least) side /= 2;
  return Math.round(side);
}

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
    if (buf[i] !== 0xff) {
      i++;
      continue;
    }
    const m = buf[i + 1];
    if (m === 0xff) {
      i++;
      continue;
    }
    if (m === 0xd8 || m === 0x01 || (m >= 0xd0 && m <= 0xd7)) {
      i += 2;
      continue;
    }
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

// A JPEG that lacks only its end marker holds every pixel: scanners and uploads that stop a
// couple of bytes short write such files, and libjpeg reads them whole. The marker is put back
// and the picture decoded failing on any warning, so one cut inside its data (libjpeg then
// warns of a premature end of a data segment) is still refused rather than read in part.
function withEndMarker(buf) {
  const n = buf.length;
  if (sniff(buf) !== 'jpeg' || (buf[n - 2] === 0xff && buf[n - 1] === 0xd9)) return { bytes: buf, failOn: 'truncated' };
  return { bytes: Buffer.concat([buf, Buffer.from([0xff, 0xd9])]), failOn: 'warning' };
}

// JPEG and PNG through libvips: EXIF turn applied, transparency shown on white (as a viewer
// shows it), grey and CMYK pictures made RGB, 16-bit samples made 8-bit. A damaged or truncated
// picture is refused rather than read in part.
async function decodeWithSharp(buf, side) {
  const { bytes, failOn } = withEndMarker(buf);
  const { data, info } = await sharp(bytes, { limitInputPixels: MAX_SIDE * MAX_SIDE, failOn })
    .rotate()
    .resize({ width: side, height: side, fit: 'inside', withoutEnlargement: true })
    .flatten({ background: '#ffffff' })
    .toColourspace('srgb')
    .raw({ depth: 'uchar' })
    .toBuffer({ resolveWithObject: true });
  return { width: info.width, height: info.height, data, channels: info.channels };
}

// A BMP decoded whole, made smaller as decodeWithSharp makes the others.
async function decodeBmpPicture(buf, side) {
  const img = decodeBmp(buf);
  if (Math.max(img.width, img.height) <= side) return { ...img, channels: 3 };
  const { data, info } = await sharp(img.data, { raw: { width: img.width, height: img.height, channels: 3 } })
    .resize({ width: side, height: side, fit: 'inside' })
    .raw()
    .toBuffer({ resolveWithObject: true });
  return { width: info.width, height: info.height, data, channels: info.channels };
}

// Decodes picture bytes to { width, height, data: RGB bytes, scale }: a picture twice `least`
// pixels long (WORK_SIDE) or more comes halved (see workingSide), `scale` its pixels per pixel of
// the picture sent (upright). Throws OcrError 216200 (empty), 216201 (not a JPEG/PNG/BMP, or
// damaged) or 216202 (a side over 8192 or under 15 pixels).
async function decodePicture(buf, { least = WORK_SIDE } = {}) {
  if (!buf || buf.length === 0) throw new OcrError(216200);
  const { kind, width, height } = pictureSize(buf);
  checkSize(width, height);
  const side = workingSide(Math.max(width, height), least);
  let img;
  try {
    img = kind === 'bmp' ? await decodeBmpPicture(buf, side) : await decodeWithSharp(buf, side);
  } catch (e) {
    if (e instanceof OcrError) throw e;
    throw new OcrError(216201);
  }
  // the EXIF turn may swap the sides; a picture made smaller keeps its shape
  const scale = side / Math.max(width, height);
  const fits = (w, h) => Math.abs(img.width - w * scale) <= 1 && Math.abs(img.height - h * scale) <= 1;
  if (
    !(fits(width, height) || fits(height, width)) ||
    img.channels !== 3 ||
    img.data.length < img.width * img.height * 3
  )
    throw new OcrError(216201);
  return { width: img.width, height: img.height, data: img.data, scale };
}

// The checks made on the header alone: throws as decodePicture does for a picture refused before
// decoding (so a request can be refused before it waits for its turn).
function checkPicture(buf) {
  if (!buf || buf.length === 0) throw new OcrError(216200);
  const { width, height } = pictureSize(buf);
  checkSize(width, height);
}

module.exports = { decodePicture, checkPicture, pictureSize, sniff, MAX_SIDE, MIN_SIDE, WORK_SIDE };
