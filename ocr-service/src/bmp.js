'use strict';
// A small reader for Windows BMP files: 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed or
// with bit fields, bottom-up or top-down (what screen captures and common tools write).
// RLE compression is refused. Output: { width, height, data } with 3 bytes (R, G, B) per pixel.

function bmpHeader(buf) {
  if (buf.length < 26 || buf[0] !== 0x42 || buf[1] !== 0x4d) return null;
  const dibSize = buf.readUInt32LE(14);
  if (dibSize === 12) {
    return { dibSize, width: buf.readUInt16LE(18), height: buf.readUInt16LE(20), topDown: false };
  }
  if (dibSize < 40 || buf.length < 14 + 40) return null;
  const w = buf.readInt32LE(18);
  const h = buf.readInt32LE(22);
  return { dibSize, width: Math.abs(w), height: Math.abs(h), topDown: h < 0 };
}

function maskShift(mask) {
  if (!mask) return { shift: 0, bits: 0 };
  let shift = 0;
  while (((mask >>> shift) & 1) === 0) shift++;
  let bits = 0;
  while (((mask >>> (shift + bits)) & 1) === 1 && shift + bits < 32) bits++;
  return { shift, bits };
}

function decodeBmp(buf) {
  const hdr = bmpHeader(buf);
  if (!hdr) throw new Error('not a BMP');
  const { dibSize, width, height, topDown } = hdr;
  if (width <= 0 || height <= 0) throw new Error('BMP without pixels');
  const dataOffset = buf.readUInt32LE(10);
  let bpp,
    compression = 0,
    paletteEntries = 0,
    paletteEntrySize = 4;
  if (dibSize === 12) {
    bpp = buf.readUInt16LE(24);
    paletteEntrySize = 3;
  } else {
    bpp = buf.readUInt16LE(28);
    compression = buf.readUInt32LE(30);
    paletteEntries = buf.readUInt32LE(46);
  }
  let masks = null;
  if (compression === 3 || compression === 6) {
    // Bit fields: in the V4/V5 header, or right after a 40-byte header.
    if (14 + 40 + 12 > buf.length) throw new Error('truncated BMP');
    masks = [buf.readUInt32LE(54), buf.readUInt32LE(58), buf.readUInt32LE(62)];
  } else if (compression !== 0) {
    throw new Error('compressed BMP not supported');
  }
  if (![1, 4, 8, 16, 24, 32].includes(bpp)) throw new Error('unsupported BMP depth');
  if (masks && bpp !== 16 && bpp !== 32) throw new Error('bit fields need 16 or 32 bits');

  let palette = null;
  if (bpp <= 8) {
    const n = paletteEntries || 1 << bpp;
    const start = 14 + dibSize;
    if (start + n * paletteEntrySize > buf.length) throw new Error('truncated BMP palette');
    palette = new Uint8Array(n * 3);
    for (let i = 0; i < n; i++) {
      const o = start + i * paletteEntrySize;
      palette[i * 3] = buf[o + 2];
      palette[i * 3 + 1] = buf[o + 1];
      palette[i * 3 + 2] = buf[o];
    }
  }
  if (!masks && bpp === 16) masks = [0x7c00, 0x03e0, 0x001f];
  const ms = masks ? masks.map(maskShift) : null;

  const stride = Math.floor((width * bpp + 31) / 32) * 4;
  if (dataOffset + stride * height > buf.length) throw new Error('truncated BMP pixels');
  const out = new Uint8Array(width * height * 3);
  const chan = (v, i) => {
    const { shift, bits } = ms[i];
    if (!bits) return 0;
    const x = (v >>> shift) & (2 ** bits - 1);
    return Math.round((x * 255) / (2 ** bits - 1));
  };
  for (let y = 0; y < height; y++) {
    const row = dataOffset + (topDown ? y : height - 1 - y) * stride;
    let o = y * width * 3;
    for (let x = 0; x < width; x++, o += 3) {
      if (bpp === 24) {
        const p = row + x * 3;
        out[o] = buf[p + 2];
        out[o + 1] = buf[p + 1];
        out[o + 2] = buf[p];
      } else if (bpp === 32) {
        const p = row + x * 4;
        if (ms) {
          const v = buf.readUInt32LE(p);
          out[o] = chan(v, 0);
          out[o + 1] = chan(v, 1);
          out[o + 2] = chan(v, 2);
        } else {
          out[o] = buf[p + 2];
          out[o + 1] = buf[p + 1];
          out[o + 2] = buf[p];
        }
      } else if (bpp === 16) {
        const v = buf.readUInt16LE(row + x * 2);
        out[o] = chan(v, 0);
        out[o + 1] = chan(v, 1);
        out[o + 2] = chan(v, 2);
      } else {
        const perByte = 8 / bpp;
        const byte = buf[row + Math.floor(x / perByte)];
        const shift = 8 - bpp * ((x % perByte) + 1);
        const idx = (byte >> shift) & ((1 << bpp) - 1);
        if (idx * 3 + 2 >= palette.length) throw new Error('BMP palette index out of range');
        out[o] = palette[idx * 3];
        out[o + 1] = palette[idx * 3 + 1];
        out[o + 2] = palette[idx * 3 + 2];
      }
    }
  }
  return { width, height, data: out };
}

module.exports = { decodeBmp, bmpHeader };
