'use strict';
// How sharp the printed text is: measured on text lines cut out at the recogniser's own height
// (48 pixels), so the measure does not depend on how large the card is in the picture. A sharp
// stroke turns from paper to ink within a pixel or two; blur spreads that turn out. The measure
// is the mean squared second difference of the line's brightness, taken the way it is least, over
// the variance of its brightness about the local mean (so that faint print, poor light or a
// shadow across the line does not read as blur).

const { cropLine, REC_H } = require('./recognize');

const LINES = 5; // the longest lines are measured

function lineSharpness(img, box) {
  return cropSharpness(cropLine(img, box));
}

// The sharpness of a line already cut out for the recogniser (see cropLine).
function cropSharpness(crop) {
  const w = crop.cw,
    h = REC_H;
  const g = smoothGrey(crop);
  // the ink's contrast against the paper around it: a shadow's edge or a light gradient along the
  // line is not print, and counted in it made a sharp line in half shade measure as blurred
  const I = integral(g, w, h);
  const r = REC_H / 2;
  let variance = 0;
  // each way apart, along, across and on both diagonals: motion blur smears one way and leaves
  // the others sharp, and a hand shakes obliquely as often as not (a diagonal's neighbours are
  // √2 pixels away, so its second difference counts a half)
  let along = 0,
    across = 0,
    down = 0,
    up = 0,
    n = 0;
  for (let y = 0; y < h; y++) {
    const y0 = Math.max(0, y - r),
      y1 = Math.min(h, y + r + 1);
    const inside = y >= 1 && y < h - 1;
    for (let x = 0; x < w; x++) {
      const x0 = Math.max(0, x - r),
        x1 = Math.min(w, x + r + 1);
      // the mean of the (2r+1)-pixel square around, cut off at the crop's edges
      const sum = I[y1 * (w + 1) + x1] - I[y0 * (w + 1) + x1] - I[y1 * (w + 1) + x0] + I[y0 * (w + 1) + x0];
      const i = y * w + x;
      variance += (g[i] - Math.fround(sum / ((y1 - y0) * (x1 - x0)))) ** 2;
      if (inside && x >= 1 && x < w - 1) {
        const a = 2 * g[i] - g[i - 1] - g[i + 1],
          c = 2 * g[i] - g[i - w] - g[i + w];
        const d = (2 * g[i] - g[i - w - 1] - g[i + w + 1]) / 2,
          u = (2 * g[i] - g[i - w + 1] - g[i + w - 1]) / 2;
        along += a * a;
        across += c * c;
        down += d * d;
        up += u * u;
        n++;
      }
    }
  }
  variance /= w * h;
  return variance > 1e-6 && n ? Math.min(along, across, down, up) / n / variance : 0;
}

// Work arrays of the measure, kept between lines (a line's are a few hundred kB).
const scratch = { row: new Float32Array(0), tmp: new Float32Array(0), g: new Float32Array(0), I: new Float64Array(0) };
function scratchOf(name, n) {
  if (scratch[name].length < n) scratch[name] = new scratch[name].constructor(n);
  return scratch[name];
}

// The crop's brightness (its three channels' sum), smoothed: sensor noise is sharp too, and a
// binomial filter over five pixels each way takes it out before edges are measured, leaving the
// stroke edges of 48-pixel text standing. Answers a scratch array of REC_H x crop.cw.
function smoothGrey(crop) {
  const W = crop.width,
    w = crop.cw,
    h = REC_H,
    plane = h * W,
    data = crop.data;
  const row = scratchOf('row', w),
    tmp = scratchOf('tmp', w * h),
    g = scratchOf('g', w * h);
  // the same sums as k[0] * g[x - 2] + ... + k[4] * g[x + 2] over clamped indices, with the clamp
  // only where it can bite (the two pixels at either end)
  const at = (i, lo, hi) => (i < lo ? lo : i > hi ? hi : i);
  for (let y = 0; y < h; y++) {
    for (let x = 0, o = y * W; x < w; x++, o++) row[x] = data[o] + data[plane + o] + data[2 * plane + o];
    const out = y * w;
    for (let x = 0; x < w; x++) {
      let s;
      if (x >= 2 && x < w - 2) s = 0 + row[x - 2] + 4 * row[x - 1] + 6 * row[x] + 4 * row[x + 1] + row[x + 2];
      else {
        s = 0;
        for (let j = -2; j <= 2; j++) s += KERNEL[j + 2] * row[at(x + j, 0, w - 1)];
      }
      tmp[out + x] = s / 16;
    }
  }
  for (let y = 0; y < h; y++) {
    const inside = y >= 2 && y < h - 2;
    for (let x = 0; x < w; x++) {
      let s;
      if (inside) {
        const i = y * w + x;
        s = 0 + tmp[i - 2 * w] + 4 * tmp[i - w] + 6 * tmp[i] + 4 * tmp[i + w] + tmp[i + 2 * w];
      } else {
        s = 0;
        for (let j = -2; j <= 2; j++) s += KERNEL[j + 2] * tmp[at(y + j, 0, h - 1) * w + x];
      }
      g[y * w + x] = s / 16;
    }
  }
  return g;
}
const KERNEL = [1, 4, 6, 4, 1];

// The summed-area table of g (w x h): entry (y + 1) * (w + 1) + x + 1 holds the sum of g over
// rows 0..y and columns 0..x. A scratch array.
function integral(g, w, h) {
  const I = scratchOf('I', (w + 1) * (h + 1));
  I.fill(0, 0, w + 1);
  for (let y = 0; y < h; y++) {
    let row = 0;
    I[(y + 1) * (w + 1)] = 0;
    for (let x = 0; x < w; x++) {
      row += g[y * w + x];
      I[(y + 1) * (w + 1) + x + 1] = I[y * (w + 1) + x + 1] + row;
    }
  }
  return I;
}

// The boxes whose lines are measured: the longest.
function measuredBoxes(boxes) {
  return new Set(
    boxes
      .filter((b) => b.w > 2 * b.h)
      .sort((a, b) => b.w - a.w)
      .slice(0, LINES),
  );
}

// The median of the measured lines' sharpness, or null when no line was measured.
function medianSharpness(values) {
  const s = values.filter((v) => v !== undefined).sort((a, b) => a - b);
  return s.length ? s[s.length >> 1] : null;
}

module.exports = { lineSharpness, cropSharpness, measuredBoxes, medianSharpness };
