'use strict';
// Shared test helpers: pictures made in memory, a synthetic card laid out on a "picture" as read
// lines, a service on a free loopback port, and a small HTTP client.

const http = require('node:http');
const zlib = require('node:zlib');
const { CAPTIONS } = require('../src/layout');
const { applySim } = require('../src/geometry');
const { createService } = require('../src/server');

const CRC_TABLE = (() => {
  const t = new Int32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c;
  }
  return t;
})();
function crc32(buf) {
  let c = -1;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}
function pngChunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}
// A PNG whose header claims width x height RGB pixels, with `rows` rows of zeros compressed.
function pngClaiming(width, height, rows = 1) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const raw = zlib.deflateSync(Buffer.alloc(Math.min(rows * (width * 3 + 1), 64 << 20)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', ihdr),
    pngChunk('IDAT', raw),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

// A 24-bit bottom-up BMP of an RGB picture.
function bmp24(img) {
  const stride = Math.ceil((img.width * 3) / 4) * 4;
  const size = 54 + stride * img.height;
  const b = Buffer.alloc(size);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(size, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(img.width, 18);
  b.writeInt32LE(img.height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(stride * img.height, 34);
  for (let y = 0; y < img.height; y++) {
    const row = 54 + (img.height - 1 - y) * stride;
    for (let x = 0; x < img.width; x++) {
      const s = (y * img.width + x) * 3;
      b[row + x * 3] = img.data[s + 2];
      b[row + x * 3 + 1] = img.data[s + 1];
      b[row + x * 3 + 2] = img.data[s];
    }
  }
  return b;
}

// An RGB test picture with a simple gradient pattern.
function pattern(width, height) {
  const data = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 3;
      data[o] = (x * 7) & 255;
      data[o + 1] = (y * 5) & 255;
      data[o + 2] = ((x + y) * 3) & 255;
    }
  return { width, height, data };
}

// Read lines of a synthetic card: captions at their printed places, values after them, all
// carried onto the picture by transform t (card -> picture). `extra` lines are appended as given.
const VALUE_AT = {
  front: {
    姓名: [[185, 92.5]],
    性别: [[185, 159.5]],
    民族: [[410, 159.5]],
    出生: [[185, 224.8]],
    住址: [
      [185, 290],
      [185, 335],
    ],
    公民身份号码: [[330, 473.9]],
  },
  back: { 签发机关: [[330, 423.7]], 有效期限: [[330, 488.1]] },
};
const PITCH = { 公民身份号码: 26, 有效期限: 16, 签发机关: 26 };

function synthCard(side, values, t, extra = []) {
  const lines = [];
  const mk = (text, pts, prob = 0.99) => {
    const chars = [...text].map((ch, i) => {
      const [x, y] = applySim(t, pts[i]);
      return { ch, x, y, prob, t0: 0, t1: 0, top: [[ch, prob]] };
    });
    const a = applySim(t, pts[0]),
      b = applySim(t, pts[pts.length - 1]);
    const len = Math.hypot(b[0] - a[0], b[1] - a[1]) || 1;
    const box = {
      cx: (a[0] + b[0]) / 2,
      cy: (a[1] + b[1]) / 2,
      ux: (b[0] - a[0]) / len || 1,
      uy: (b[1] - a[1]) / len,
      w: len + 40 * t.scale,
      h: 34 * t.scale,
    };
    return { box, text, score: prob, chars };
  };
  for (const cap of CAPTIONS[side]) lines.push(mk(cap.text, cap.pts));
  for (const [name, rows] of Object.entries(VALUE_AT[side])) {
    const v = values[name];
    if (v === undefined) continue;
    const parts = Array.isArray(v) ? v : [v];
    parts.forEach((text, r) => {
      const [x0, y] = rows[r];
      const pitch = PITCH[name] || 30;
      lines.push(
        mk(
          text,
          [...text].map((_, i) => [x0 + i * pitch, y]),
        ),
      );
    });
  }
  return lines.concat(extra);
}

// A line of text at picture place (x, y), characters 30 pixels apart.
function textLine(text, x, y) {
  const chars = [...text].map((ch, i) => ({ ch, x: x + i * 30, y, prob: 0.99, top: [[ch, 0.99]] }));
  return {
    box: { cx: x + (text.length - 1) * 15, cy: y, ux: 1, uy: 0, w: text.length * 30, h: 30 },
    text,
    score: 0.99,
    chars,
  };
}

async function startService(options) {
  const server = createService(options);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    server,
    port,
    close: () =>
      new Promise((r) => {
        server.closeAllConnections?.();
        server.close(r);
      }),
  };
}

// POST (or GET) to the service. Answers { status, headers, body (text), json }.
function request(port, path, { method = 'POST', body = '', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host: '127.0.0.1',
        port,
        path,
        method,
        headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...headers },
        // A connection of its own: a kept-alive socket the service has just closed as idle (while
        // a model loads, say) would fail the next request with ECONNRESET.
        agent: false,
      },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let json;
          try {
            json = JSON.parse(text);
          } catch {
            json = undefined;
          }
          resolve({ status: res.statusCode, headers: res.headers, body: text, json });
        });
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

// The Base64 picture as the program sends it: + / = escaped.
function formImage(bytes) {
  return Buffer.from(bytes).toString('base64').replace(/\+/g, '%2B').replace(/\//g, '%2F').replace(/=/g, '%3D');
}

module.exports = { pngClaiming, bmp24, pattern, synthCard, textLine, startService, request, formImage, crc32 };

// The picture turned by `deg` degrees (counter-clockwise as seen) and scaled, on a grey ground
// large enough to hold it; bilinear sampling.
function rotateScale(img, deg, scale) {
  const a = (deg * Math.PI) / 180;
  const cos = Math.cos(a),
    sin = Math.sin(a);
  const w = img.width * scale,
    h = img.height * scale;
  const W = Math.ceil(Math.abs(w * cos) + Math.abs(h * sin)) + 40;
  const H = Math.ceil(Math.abs(w * sin) + Math.abs(h * cos)) + 40;
  const data = new Uint8Array(W * H * 3).fill(128);
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      // picture -> source: undo the turn about the centre, then the scale
      const dx = x - W / 2,
        dy = y - H / 2;
      const sx = (cos * dx - sin * dy) / scale + img.width / 2;
      const sy = (sin * dx + cos * dy) / scale + img.height / 2;
      if (sx < 0 || sy < 0 || sx >= img.width - 1 || sy >= img.height - 1) continue;
      const x0 = sx | 0,
        y0 = sy | 0,
        fx = sx - x0,
        fy = sy - y0;
      for (let c = 0; c < 3; c++) {
        const p = (y0 * img.width + x0) * 3 + c;
        const top = img.data[p] * (1 - fx) + img.data[p + 3] * fx;
        const bot = img.data[p + img.width * 3] * (1 - fx) + img.data[p + img.width * 3 + 3] * fx;
        data[(y * W + x) * 3 + c] = top * (1 - fy) + bot * fy;
      }
    }
  }
  return { width: W, height: H, data };
}
module.exports.rotateScale = rotateScale;
