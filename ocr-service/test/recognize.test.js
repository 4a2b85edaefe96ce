'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { ctcDecode, keepSteps, ctcLabelScore, cropLine, squeezeCrop, loadKeys } = require('../src/recognize');
const { prepareDet, extractBoxes, detInputSize } = require('../src/detect');
const { batchesOf } = require('../src/engine');

const KEYS = loadKeys('甲\n乙\n丙\n');

// one step per entry: [best class, its probability, runner-up class, its probability]
function probs(steps) {
  const C = KEYS.length + 1;
  const p = new Float32Array(steps.length * C);
  steps.forEach(([c, v, c2 = 0, v2 = 1 - v], t) => {
    p[t * C + c] = v;
    if (c2 !== c) p[t * C + c2] += v2;
  });
  return { p, T: steps.length, C };
}

test('keys: the list plus the space class at the end', () => {
  assert.deepEqual(KEYS, ['甲', '乙', '丙', ' ']);
});

test('CTC: repeats collapse, a blank separates a real double, blanks vanish', () => {
  const { p, T, C } = probs([
    [0, 0.9],
    [1, 0.8],
    [1, 0.95],
    [0, 0.9],
    [1, 0.7],
    [2, 0.6, 3, 0.3],
    [0, 1],
    [4, 0.9],
  ]);
  const r = ctcDecode(p, T, C, KEYS);
  assert.equal(r.text, '甲甲乙 ');
  assert.deepEqual(
    r.chars.map((c) => [c.t0, c.t1, c.t]),
    [
      [1, 2, 2],
      [4, 4, 4],
      [5, 5, 5],
      [7, 7, 7],
    ],
  );
  assert.ok(Math.abs(r.chars[0].prob - 0.95) < 1e-6, 'a character keeps its best step');
  assert.equal(r.chars[2].top[0][0], '乙');
  assert.equal(r.chars[2].top[1][0], '丙');
  assert.ok(Math.abs(r.chars[2].top[1][1] - 0.3) < 1e-6);
});

test('CTC: runner-ups of a character read without doubt still come from its whole step', () => {
  const { p, T, C } = probs([
    [0, 1],
    [2, 0.99994, 0, 0.00002],
    [3, 0.5, 1, 0.5],
  ]);
  // below the kept threshold: 丙 and the space class, equally unlikely
  p[1 * C + 3] = 0.00002;
  p[1 * C + 4] = 0.00002;
  const r = ctcDecode(p, T, C, KEYS);
  assert.equal(r.text, '乙甲');
  assert.deepEqual(
    r.chars[0].top.map(([ch]) => ch),
    ['乙', '丙', ' '],
    'the lower class first among equals',
  );
  // a tie for best: the lower class wins, as the model's own argmax does
  assert.deepEqual(
    r.chars[1].top.map(([ch]) => ch),
    ['甲', '丙', '乙'],
  );
  assert.deepEqual([...keepSteps(p, T, C).cls], [2, 1, 3], 'kept classes are those at 1e-4 or more');
});

test('CTC: a character over a blank above a half still has its runner-ups', () => {
  // outputs that do not sum to 1 (blank 0.6, 乙 0.7): the character wins all the same
  const { p, T, C } = probs([
    [0, 1],
    [2, 0.7, 0, 0.6],
    [0, 0.9, 1, 0.1],
  ]);
  p[1 * C + 3] = 0.2;
  const r = ctcDecode(p, T, C, KEYS);
  assert.equal(r.text, '乙');
  assert.deepEqual(
    r.chars[0].top.map(([ch]) => ch),
    ['乙', '丙', '甲'],
  );
  assert.deepEqual([...keepSteps(p, T, C).cls], [2, 3, 1], 'the kept classes of both kinds of step');
});

test('CTC: nothing but blanks is the empty text', () => {
  const { p, T, C } = probs([
    [0, 1],
    [0, 1],
  ]);
  assert.deepEqual([ctcDecode(p, T, C, KEYS).text, ctcDecode(p, T, C, KEYS).score], ['', 0]);
});

test('detection input: longer side to the limit, both sides multiples of 32, BGR normalised', () => {
  assert.deepEqual(detInputSize(1614, 1163, 960), { rw: 960, rh: 704 });
  assert.deepEqual(detInputSize(100, 20, 960), { rw: 96, rh: 32 });
  const img = { width: 64, height: 32, data: new Uint8Array(64 * 32 * 3) };
  for (let i = 0; i < 64 * 32; i++) {
    img.data[i * 3] = 255;
  } // pure red
  const d = prepareDet(img, 960);
  const plane = d.rw * d.rh;
  // red lands in the last plane (B, G, R order): (1 - 0.485) / 0.229 there, -mean/std elsewhere
  assert.ok(Math.abs(d.data[2 * plane] - (1 - 0.485) / 0.229) < 1e-4);
  assert.ok(Math.abs(d.data[0] - -0.406 / 0.225) < 1e-4);
});

test('box extraction: one region per text blob, grown back, scaled to the picture', () => {
  const rw = 64,
    rh = 32;
  const prob = new Float32Array(rw * rh);
  for (let y = 10; y < 16; y++) for (let x = 8; x < 40; x++) prob[y * rw + x] = 0.9; // a line
  for (let y = 24; y < 26; y++) for (let x = 50; x < 52; x++) prob[y * rw + x] = 0.9; // a speck
  for (let y = 2; y < 6; y++) for (let x = 50; x < 60; x++) prob[y * rw + x] = 0.4; // too faint
  const boxes = extractBoxes(prob, rw, rh, { sx: 2, sy: 2 });
  assert.equal(boxes.length, 1);
  const b = boxes[0];
  assert.ok(Math.abs(b.cx - 48) < 1.5 && Math.abs(b.cy - 26) < 1.5, `${b.cx},${b.cy}`);
  assert.ok(b.w > 64 && b.h > 12 && b.w > b.h, `${b.w} x ${b.h}`);
  assert.equal(b.ux, 1);
});

test('line crop: 48 high, width from the aspect, picture sampled along the box', () => {
  const img = { width: 100, height: 50, data: new Uint8Array(100 * 50 * 3).fill(255) };
  for (let y = 20; y < 30; y++)
    for (let x = 10; x < 90; x++) img.data.fill(0, (y * 100 + x) * 3, (y * 100 + x) * 3 + 3);
  const c = cropLine(img, { cx: 50, cy: 25, ux: 1, uy: 0, w: 80, h: 10 });
  assert.equal(c.cw, 384);
  assert.equal(c.width, 384);
  assert.ok(Math.abs(c.data[24 * c.width + 100] - -1) < 0.02, 'inside the bar is black');
  const padded = cropLine(img, { cx: 50, cy: 25, ux: 1, uy: 0, w: 10, h: 10 }, { minWidth: 320 });
  assert.equal(padded.width, 320);
  assert.equal(padded.data[24 * 320 + 200], 0, 'padding is zero');
});

test("the classifier's cut made from the recogniser's: as cut from the picture at that width", () => {
  // vertical bars of a few widths and shades, in colour: a squeeze that mixed up channels, rows
  // or columns would show
  const W = 200,
    H = 40;
  const img = { width: W, height: H, data: new Uint8Array(W * H * 3) };
  for (let y = 0; y < H; y++)
    for (let x = 0; x < W; x++) {
      const i = (y * W + x) * 3;
      img.data[i] = x % 23 < 9 ? 30 : 220;
      img.data[i + 1] = (x * 7 + y * 3) % 256;
      img.data[i + 2] = y < 20 ? 60 : 200;
    }
  const cases = [
    ['narrower than the classifier: the same pixels', { cx: 40, cy: 20, ux: 1, uy: 0, w: 60, h: 30 }, 0],
    ['wider: squeezed along the line', { cx: 100, cy: 20, ux: 1, uy: 0, w: 190, h: 31 }, 0.03],
  ];
  for (const [what, box, slack] of cases) {
    const direct = cropLine(img, box, { minWidth: 192, maxWidth: 192 });
    const made = squeezeCrop(cropLine(img, box), 192);
    assert.equal(made.width, direct.width, what);
    assert.equal(made.cw, direct.cw, what);
    let worst = 0,
      mean = 0;
    for (let i = 0; i < direct.data.length; i++) {
      const d = Math.abs(made.data[i] - direct.data[i]);
      worst = Math.max(worst, d);
      mean += d / direct.data.length;
    }
    if (slack === 0) assert.equal(worst, 0, what);
    else assert.ok(mean < slack, `${what}: mean difference ${mean}`);
  }
});

// Every path of T steps over the classes, collapsed (repeats merged, blanks dropped): the sum of
// the probabilities of those that spell `label`.
function bruteLabelProb(p, T, C, label, keys) {
  let total = 0;
  const path = new Array(T).fill(0);
  const walk = (t) => {
    if (t === T) {
      const out = [];
      path.forEach((c, i) => {
        if (c !== 0 && c !== path[i - 1]) out.push(keys[c - 1]);
      });
      if (out.join('') === label.join('')) total += path.reduce((s, c, i) => s * p[i * C + c], 1);
      return;
    }
    for (let c = 0; c < C; c++) {
      path[t] = c;
      walk(t + 1);
    }
  };
  walk(0);
  return total;
}

test('CTC label score: the sum over all alignments, repeats needing a blank between', () => {
  const C = KEYS.length + 1;
  const T = 5;
  const p = new Float32Array(T * C);
  let seed = 7;
  for (let t = 0; t < T; t++) {
    let sum = 0;
    for (let c = 0; c < C; c++) {
      seed = (seed * 16807) % 2147483647;
      p[t * C + c] = seed / 2147483647 + 0.05;
      sum += p[t * C + c];
    }
    for (let c = 0; c < C; c++) p[t * C + c] /= sum;
  }
  const classOf = new Map(KEYS.map((k, i) => [k, i + 1]));
  for (const label of [
    [],
    ['甲'],
    ['甲', '乙'],
    ['甲', '甲'],
    ['乙', '丙', '乙'],
    ['甲', '乙', '丙', '甲', '乙', '丙'],
  ]) {
    const want = bruteLabelProb(p, T, C, label, KEYS);
    const got = ctcLabelScore(keepSteps(p, T, C, 0), 0, T - 1, label, classOf);
    if (want === 0) assert.equal(got, -Infinity, label.join(''));
    else
      assert.ok(
        Math.abs(Math.exp(got) - want) < 1e-9 * Math.max(1, want) + 1e-12,
        `${label.join('')}: ${Math.exp(got)} vs ${want}`,
      );
  }
  // a window of the steps: the same as scoring the steps cut out on their own
  const cut = p.slice(1 * C, 4 * C);
  assert.ok(
    Math.abs(
      ctcLabelScore(keepSteps(p, T, C, 0), 1, 3, ['乙'], classOf) -
        ctcLabelScore(keepSteps(cut, 3, C, 0), 0, 2, ['乙'], classOf),
    ) < 1e-9,
  );
});

test('CTC label score: kept steps; a character the model cannot name takes a share of the non-blank mass', () => {
  // steps: blank, 甲 0.6 with 乙 0.3 and blank 0.1 (丙 a trace below the kept threshold), blank
  const { p, T, C } = probs([
    [0, 1],
    [1, 0.6, 2, 0.3],
    [0, 1],
  ]);
  p[1 * C] = 0.1;
  p[1 * C + 3] = 1e-6;
  const steps = keepSteps(p, T, C, 1e-4);
  assert.deepEqual([...steps.cls], [1, 2], 'only the likely classes are kept');
  const classOf = new Map([
    ['甲', 1],
    ['乙', 2],
    ['丙', 3],
  ]);
  const score = (label, share) => Math.exp(ctcLabelScore(steps, 0, T - 1, label, classOf, share));
  // (the classes not kept at the blank steps add their floor's worth)
  assert.ok(Math.abs(score(['甲']) - 0.6) < 1e-4);
  assert.ok(Math.abs(score(['乙']) - 0.3) < 1e-4);
  // below the threshold: a tenth of it, at step 1, or at step 0 or 2 with step 1 blank
  assert.ok(Math.abs(score(['丙']) - (1e-5 + 2 * 1e-5 * 0.1)) < 1e-8, String(score(['丙'])));
  // 丁 is not in the list: the share of the non-blank mass of step 1 (0.9)
  assert.ok(Math.abs(score(['丁'], 0.01) - 0.01 * 0.9) < 1e-6);
});

test('lines are batched narrowest first, while they pad little and their tensor stays small', () => {
  const cases = [
    [[], []],
    [[200], [[0]]],
    // similar widths together, at most four a batch
    [
      [400, 160, 200, 600, 180, 420],
      [[1, 4, 2], [0, 5], [3]],
    ],
    [
      [100, 100, 100, 100, 100],
      [[0, 1, 2, 3], [4]],
    ],
    // three lines of 500 would make a tensor of 1500
    [
      [500, 500, 500],
      [[0, 1], [2]],
    ],
    // a line half again as wide as the batch's narrowest starts a new one
    [
      [100, 151, 150],
      [[0, 2], [1]],
    ],
  ];
  for (const [widths, want] of cases) assert.deepEqual(batchesOf(widths), want, JSON.stringify(widths));
});
