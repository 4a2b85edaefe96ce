'use strict';
// The sharpness measure: blur lowers it whichever way it smears, noise and faint print do not
// raise or lower it much.
const test = require('node:test');
const assert = require('node:assert/strict');
const { lineSharpness } = require('../src/blur');

// A soft shadow's edge across the line: the right half in shade, the light falling off over 40
// pixels, as a hand's or a phone's shadow lies on a card.
function shaded(img, shade = 0.3) {
  const { width: w } = img;
  const data = img.data.map((v, i) => {
    const x = Math.floor(i / 3) % w;
    const t = Math.max(0, Math.min(1, (x - 280) / 40));
    return v * (1 - t * (1 - shade));
  });
  return { ...img, data };
}

// A line of "text": dark vertical and horizontal strokes on light paper, 600 x 60 pixels.
function strokes({ dark = 30, light = 230 } = {}) {
  const width = 600,
    height = 60,
    data = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const ink =
        y > 12 &&
        y < 48 &&
        ((x % 30 > 8 && x % 30 < 12) || (x % 30 > 4 && x % 30 < 24 && (y === 20 || y === 21 || y === 36 || y === 37)));
      data.fill(ink ? dark : light, (y * width + x) * 3, (y * width + x) * 3 + 3);
    }
  }
  return { width, height, data };
}

// Sensor noise: added to every pixel after the optics have blurred the picture.
function noisy(img, amount) {
  let seed = 7;
  const rnd = () => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed / 0x7fffffff - 0.5;
  };
  const data = img.data.map((v) => Math.max(0, Math.min(255, v + amount * rnd())));
  return { ...img, data };
}

// Box blur of `r` pixels along x (motion), along y, or both (defocus).
function blur(img, r, { dx = true, dy = true } = {}) {
  const { width: w, height: h } = img;
  let src = img.data;
  for (const [on, sx, sy] of [
    [dx, 1, 0],
    [dy, 0, 1],
  ]) {
    if (!on) continue;
    const out = new Uint8Array(src.length);
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        let s = 0,
          n = 0;
        for (let k = -r; k <= r; k++) {
          const xx = x + k * sx,
            yy = y + k * sy;
          if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
          s += src[(yy * w + xx) * 3];
          n++;
        }
        out.fill(s / n, (y * w + x) * 3, (y * w + x) * 3 + 3);
      }
    }
    src = out;
  }
  return { width: w, height: h, data: src };
}

// Motion blur on a slant: `r` pixels each way along the diagonal.
function diagonalBlur(img, r) {
  const { width: w, height: h } = img;
  const out = new Uint8Array(img.data.length);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      let s = 0,
        n = 0;
      for (let k = -r; k <= r; k++) {
        const xx = x + k,
          yy = y + k;
        if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
        s += img.data[(yy * w + xx) * 3];
        n++;
      }
      out.fill(s / n, (y * w + x) * 3, (y * w + x) * 3 + 3);
    }
  }
  return { width: w, height: h, data: out };
}

const box = { cx: 300, cy: 30, ux: 1, uy: 0, w: 600, h: 48 };
const LIMIT = 0.01;

test('sharp, faint, noisy and half-shaded lines stay above the blur limit; defocus and motion blur fall below', () => {
  const sharpCases = [
    ['sharp', strokes()],
    ['faint print', strokes({ dark: 150, light: 200 })],
    ['sensor noise', noisy(strokes(), 40)],
    ['soft print half in shade', shaded(blur(strokes(), 1))],
  ];
  for (const [name, img] of sharpCases)
    assert.ok(lineSharpness(img, box) > LIMIT, `${name}: ${lineSharpness(img, box)}`);
  const blurred = [
    ['defocus', blur(strokes(), 4)],
    ['motion along the line', blur(strokes(), 6, { dy: false })],
    ['motion across the line', blur(strokes(), 6, { dx: false })],
    ['motion on a slant', diagonalBlur(strokes(), 5)],
    ['defocus with noise', noisy(blur(strokes(), 4), 40)],
    ["defocus in a shadow's edge", shaded(blur(strokes(), 4))],
  ];
  for (const [name, img] of blurred) assert.ok(lineSharpness(img, box) < LIMIT, `${name}: ${lineSharpness(img, box)}`);
});
