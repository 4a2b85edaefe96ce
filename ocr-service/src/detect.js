'use strict';
// Text detection (PaddleOCR v4 DB model): pre-processing of the picture into the model's input,
// and extraction of text boxes from the probability map it answers.

const { minAreaRect } = require('./geometry');

const MEAN = [0.485, 0.456, 0.406];
const STD = [0.229, 0.224, 0.225];

// Size of the detection input: the longer side at most `limit`, both sides multiples of 32.
function detInputSize(width, height, limit) {
  const ratio = Math.max(width, height) > limit ? limit / Math.max(width, height) : 1;
  const rw = Math.max(32, Math.round((width * ratio) / 32) * 32);
  const rh = Math.max(32, Math.round((height * ratio) / 32) * 32);
  return { rw, rh };
}

// Bilinear resize of an RGB picture into a normalised CHW float tensor in B, G, R channel order
// (the order the model was trained with). `alloc(n)` gives the n floats written (every one is).
function prepareDet(img, limit = 960, alloc = (n) => new Float32Array(n)) {
  const { width, height, data } = img;
  const { rw, rh } = detInputSize(width, height, limit);
  const out = alloc(3 * rw * rh);
  const plane = rw * rh;
  const sx = width / rw,
    sy = height / rh;
  // per channel: v * k - m is (v / 255 - MEAN) / STD
  const k0 = 1 / (255 * STD[0]),
    k1 = 1 / (255 * STD[1]),
    k2 = 1 / (255 * STD[2]);
  const m0 = MEAN[0] / STD[0],
    m1 = MEAN[1] / STD[1],
    m2 = MEAN[2] / STD[2];
  const x0s = new Int32Array(rw),
    x1s = new Int32Array(rw),
    fxs = new Float32Array(rw);
  for (let x = 0; x < rw; x++) {
    let fx = (x + 0.5) * sx - 0.5;
    if (fx < 0) fx = 0;
    const x0 = Math.min(width - 1, Math.floor(fx));
    x0s[x] = x0 * 3;
    x1s[x] = Math.min(width - 1, x0 + 1) * 3;
    fxs[x] = fx - x0;
  }
  // RGB channel c goes to plane 2 - c (BGR order)
  const outR = 2 * plane,
    outG = plane;
  for (let y = 0; y < rh; y++) {
    let fy = (y + 0.5) * sy - 0.5;
    if (fy < 0) fy = 0;
    const y0 = Math.min(height - 1, Math.floor(fy));
    const y1 = Math.min(height - 1, y0 + 1);
    const wy = fy - y0;
    const r0 = y0 * width * 3,
      r1 = y1 * width * 3;
    for (let x = 0; x < rw; x++) {
      const a = r0 + x0s[x],
        b = r0 + x1s[x],
        c = r1 + x0s[x],
        d = r1 + x1s[x];
      const wx = fxs[x];
      const o = y * rw + x;
      let top = data[a] + (data[b] - data[a]) * wx;
      let bot = data[c] + (data[d] - data[c]) * wx;
      out[outR + o] = (top + (bot - top) * wy) * k0 - m0;
      top = data[a + 1] + (data[b + 1] - data[a + 1]) * wx;
      bot = data[c + 1] + (data[d + 1] - data[c + 1]) * wx;
      out[outG + o] = (top + (bot - top) * wy) * k1 - m1;
      top = data[a + 2] + (data[b + 2] - data[a + 2]) * wx;
      bot = data[c + 2] + (data[d + 2] - data[c + 2]) * wx;
      out[o] = (top + (bot - top) * wy) * k2 - m2;
    }
  }
  return { data: out, rw, rh, sx, sy };
}

// Connected regions of the probability map above `thresh` (8-connected). Each region becomes a
// rotated box in picture coordinates, kept when its mean probability reaches `boxThresh`.
// `opts.alloc(n)`, where given, gives the two work arrays of n integers (cleared here).
function extractBoxes(prob, rw, rh, opts = {}) {
  const thresh = opts.thresh ?? 0.3;
  const boxThresh = opts.boxThresh ?? 0.6;
  const unclipRatio = opts.unclipRatio ?? 1.5;
  const minSize = opts.minSize ?? 3;
  const sx = opts.sx ?? 1,
    sy = opts.sy ?? 1;
  const maxCandidates = opts.maxCandidates ?? 1000;
  const alloc = opts.alloc ?? ((n) => new Int32Array(n));
  const labels = alloc(rw * rh).fill(0);
  const stack = alloc(rw * rh);
  // per-row extremes of the region being filled (rows in the order first reached): enough for
  // the hull
  const rowMin = new Int32Array(rh),
    rowMax = new Int32Array(rh),
    rowSeen = new Int32Array(rh),
    rowOrder = new Int32Array(rh);
  const boxes = [];
  let next = 0;
  for (let start = 0; start < rw * rh; start++) {
    if (labels[start] !== 0 || prob[start] <= thresh) continue;
    next++;
    if (next > maxCandidates) break;
    labels[start] = next;
    let sp = 0;
    stack[sp++] = start;
    let sum = 0,
      count = 0,
      nRows = 0;
    while (sp > 0) {
      const p = stack[--sp];
      const y = (p / rw) | 0,
        x = p - y * rw;
      sum += prob[p];
      count++;
      if (rowSeen[y] !== next) {
        rowSeen[y] = next;
        rowOrder[nRows++] = y;
        rowMin[y] = rowMax[y] = x;
      } else {
        if (x < rowMin[y]) rowMin[y] = x;
        if (x > rowMax[y]) rowMax[y] = x;
      }
      for (let dy = -1; dy <= 1; dy++) {
        const yy = y + dy;
        if (yy < 0 || yy >= rh) continue;
        for (let dx = -1; dx <= 1; dx++) {
          const xx = x + dx;
          if (xx < 0 || xx >= rw || (dx === 0 && dy === 0)) continue;
          const q = yy * rw + xx;
          if (labels[q] === 0 && prob[q] > thresh) {
            labels[q] = next;
            stack[sp++] = q;
          }
        }
      }
    }
    if (count < 4) continue;
    const pts = [];
    for (let i = 0; i < nRows; i++) {
      const y = rowOrder[i];
      pts.push([rowMin[y], y]);
      if (rowMax[y] !== rowMin[y]) pts.push([rowMax[y], y]);
    }
    const r = minAreaRect(pts);
    if (!r || Math.min(r.w, r.h) < minSize) continue;
    const score = sum / count;
    if (score < boxThresh) continue;
    // Unclip: grow by area * ratio / perimeter on every side (the DB model shrinks text regions).
    const w0 = r.w + 1,
      h0 = r.h + 1;
    const d = (w0 * h0 * unclipRatio) / (2 * (w0 + h0));
    const w = w0 + 2 * d,
      h = h0 + 2 * d;
    if (Math.min(w, h) < minSize + 2) continue;
    // back to picture coordinates (the two axes may scale differently)
    const ux = r.ux * sx,
      uy = r.uy * sy;
    const ul = Math.hypot(ux, uy);
    const vx = -r.uy * sx,
      vy = r.ux * sy;
    const vl = Math.hypot(vx, vy);
    boxes.push({
      cx: (r.cx + 0.5) * sx,
      cy: (r.cy + 0.5) * sy,
      ux: ux / ul,
      uy: uy / ul,
      w: w * ul,
      h: h * vl,
      score,
    });
  }
  return boxes;
}

module.exports = { prepareDet, extractBoxes, detInputSize };
