'use strict';
// Text-line recognition (PaddleOCR v4 CRNN/SVTR model with CTC output): cutting a rotated text
// box out of the picture into the model's input, and greedy CTC decoding with character positions
// and runner-up characters.

const REC_H = 48;

// Cuts box (see geometry.js) out of the RGB picture, straightened, REC_H pixels high, normalised
// to [-1, 1] in B, G, R order, CHW. The content is `cw` pixels wide; the tensor is `width` wide
// (content padded on the right with zeros, as the model was trained).
function cropLine(img, box, opts = {}) {
  const minWidth = opts.minWidth ?? 0;
  const maxWidth = opts.maxWidth ?? 2400;
  const padX = opts.padX ?? 0; // extra margin along the line, in picture pixels, each side
  const padY = opts.padY ?? 0;
  const bw = box.w + 2 * padX, bh = box.h + 2 * padY;
  let cw = Math.round((REC_H * bw) / Math.max(1, bh));
  cw = Math.max(8, Math.min(maxWidth, cw));
  const width = Math.max(minWidth, Math.ceil(cw / 8) * 8);
  const out = new Float32Array(3 * REC_H * width);
  const plane = REC_H * width;
  const { width: W, height: H, data } = img;
  const vx = -box.uy, vy = box.ux;
  const stepU = bw / cw, stepV = bh / REC_H;
  // supersample when shrinking a lot, so thin strokes are not lost
  const ss = Math.max(1, Math.min(3, Math.round(Math.max(stepU, stepV))));
  const inv = 1 / (ss * ss);
  for (let i = 0; i < REC_H; i++) {
    for (let j = 0; j < cw; j++) {
      let r = 0, g = 0, b = 0;
      for (let si = 0; si < ss; si++) {
        const t = (i + (si + 0.5) / ss) * stepV - bh / 2;
        for (let sj = 0; sj < ss; sj++) {
          const s = (j + (sj + 0.5) / ss) * stepU - bw / 2;
          let x = box.cx + box.ux * s + vx * t - 0.5;
          let y = box.cy + box.uy * s + vy * t - 0.5;
          if (x < 0) x = 0; else if (x > W - 1) x = W - 1;
          if (y < 0) y = 0; else if (y > H - 1) y = H - 1;
          const x0 = x | 0, y0 = y | 0;
          const x1 = x0 + 1 < W ? x0 + 1 : x0, y1 = y0 + 1 < H ? y0 + 1 : y0;
          const fx = x - x0, fy = y - y0;
          const p00 = (y0 * W + x0) * 3, p01 = (y0 * W + x1) * 3, p10 = (y1 * W + x0) * 3, p11 = (y1 * W + x1) * 3;
          const w00 = (1 - fx) * (1 - fy), w01 = fx * (1 - fy), w10 = (1 - fx) * fy, w11 = fx * fy;
          r += data[p00] * w00 + data[p01] * w01 + data[p10] * w10 + data[p11] * w11;
          g += data[p00 + 1] * w00 + data[p01 + 1] * w01 + data[p10 + 1] * w10 + data[p11 + 1] * w11;
          b += data[p00 + 2] * w00 + data[p01 + 2] * w01 + data[p10 + 2] * w10 + data[p11 + 2] * w11;
        }
      }
      const o = i * width + j;
      out[o] = (b * inv) / 127.5 - 1;
      out[plane + o] = (g * inv) / 127.5 - 1;
      out[2 * plane + o] = (r * inv) / 127.5 - 1;
    }
  }
  return { data: out, width, cw, bw, bh };
}

// Greedy CTC decoding of one line's output (T steps of C class probabilities; class 0 is the
// blank, class i the character keys[i - 1]). Every character keeps the step of its highest
// probability, that probability, and the `topK` best classes at that step (runner-ups, for the
// identity-number repair).
function ctcDecode(probs, T, C, keys, topK = 3) {
  const chars = [];
  let prev = 0;
  let cur = null;
  for (let t = 0; t < T; t++) {
    const base = t * C;
    let best = 0, bp = probs[base];
    for (let c = 1; c < C; c++) {
      const v = probs[base + c];
      if (v > bp) { bp = v; best = c; }
    }
    if (best !== 0 && best !== prev) {
      cur = { cls: best, t, t0: t, t1: t, prob: bp };
      chars.push(cur);
    } else if (best !== 0 && best === prev && cur) {
      cur.t1 = t;
      if (bp > cur.prob) { cur.prob = bp; cur.t = t; }
    }
    prev = best;
  }
  for (const ch of chars) {
    ch.ch = keys[ch.cls - 1] ?? ' ';
    if (topK > 1) {
      const base = ch.t * C;
      const top = [];
      for (let c = 1; c < C; c++) {
        const v = probs[base + c];
        if (top.length < topK || v > top[top.length - 1][1]) {
          top.push([c, v]);
          top.sort((a, b) => b[1] - a[1]);
          if (top.length > topK) top.pop();
        }
      }
      ch.top = top.map(([c, v]) => [keys[c - 1] ?? ' ', v]);
    }
  }
  const text = chars.map((c) => c.ch).join('');
  const score = chars.length ? chars.reduce((s, c) => s + c.prob, 0) / chars.length : 0;
  return { text, chars, score };
}

function loadKeys(text) {
  const keys = text.split(/\r?\n/);
  if (keys.length && keys[keys.length - 1] === '') keys.pop();
  keys.push(' ');
  return keys;
}

module.exports = { cropLine, ctcDecode, loadKeys, REC_H };
