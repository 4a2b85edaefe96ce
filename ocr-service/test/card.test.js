'use strict';
// The card's outline and the turns: which outlines can be a card, and the direction answered for
// each turn the picture needed.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  cardLike,
  orderCorners,
  directionOf,
  turnPicture,
  flattenCard,
  pixelsOf,
  mapPoint,
  findCardQuads,
  linesLevel,
  steepSlant,
} = require('../src/card');
const { cropLine } = require('../src/recognize');
const { loadCv } = require('../src/cv');

test('outlines: card proportions and near-right corners pass; squares, strips and rhombi do not', () => {
  const cases = [
    [
      'a card seen straight',
      [
        [100, 100],
        [956, 100],
        [956, 640],
        [100, 640],
      ],
      true,
    ],
    [
      'a card at a slant',
      [
        [130, 100],
        [920, 120],
        [990, 650],
        [80, 630],
      ],
      true,
    ],
    [
      'a card turned upright',
      [
        [100, 100],
        [640, 100],
        [640, 956],
        [100, 956],
      ],
      true,
    ],
    [
      'a square (a sticky note)',
      [
        [0, 0],
        [300, 0],
        [300, 300],
        [0, 300],
      ],
      false,
    ],
    [
      'a long strip (a keyboard)',
      [
        [0, 0],
        [1200, 0],
        [1200, 400],
        [0, 400],
      ],
      false,
    ],
    [
      'a rhombus',
      [
        [0, 0],
        [800, 0],
        [1100, 500],
        [300, 500],
      ],
      false,
    ],
  ];
  for (const [name, q, want] of cases) assert.equal(cardLike(orderCorners(q)), want, name);
});

test('corners come clockwise from the upper long side, however they were listed', () => {
  const want = [
    [100, 100],
    [956, 100],
    [956, 640],
    [100, 640],
  ];
  for (const q of [
    want,
    [...want].reverse(),
    [want[2], want[3], want[0], want[1]],
    [want[1], want[2], want[3], want[0]],
  ]) {
    assert.deepEqual(orderCorners(q), want);
  }
});

test('each quarter turn of the picture answers its direction, and points map back', async () => {
  const cv = await loadCv();
  const img = { width: 40, height: 20, data: new Uint8Array(40 * 20 * 3) };
  // turning the picture clockwise by q quarters set upright a picture turned counter-clockwise by q
  const cases = [
    [0, 0],
    [1, 1],
    [2, 2],
    [3, 3],
  ];
  for (const [quarters, direction] of cases) {
    const t = turnPicture(cv, img, quarters);
    assert.equal(directionOf(t.m), direction, `${quarters} quarter turns`);
    assert.deepEqual([t.img.width, t.img.height], quarters % 2 ? [20, 40] : [40, 20]);
    const [x, y] = mapPoint(t.m, [5, 3]);
    assert.ok(x >= 0 && y >= 0 && x <= t.img.width && y <= t.img.height, `${quarters}: ${x}, ${y}`);
  }
});

// A picture whose every pixel differs, so that a cut from the wrong place shows.
function gradientPicture(W, H) {
  const data = new Uint8Array(W * H * 3);
  for (let y = 0; y < H; y++)
    for (let x = 0; x < W; x++)
      data.set([(x * 7 + y * 3) % 256, (x * 2 + y * 11) % 256, (x * y) % 256], (y * W + x) * 3);
  return { width: W, height: H, data };
}

test('a turned or flattened card is cut from the picture sent as from its drawn pixels', async () => {
  const cv = await loadCv();
  const img = gradientPicture(64, 40);
  const box = { cx: 20.3, cy: 14.6, ux: 0.99, uy: 0.141, w: 24, h: 9 };
  const maxDiff = (a, b) => a.reduce((m, v, i) => Math.max(m, Math.abs(v - b[i])), 0);
  // whole turns move pixels without resampling them: the same cut to the last bit of a byte
  for (const q of [1, 2, 3]) {
    const turned = turnPicture(cv, img, q).img;
    const drawn = pixelsOf(cv, turned);
    assert.deepEqual([drawn.width, drawn.height], [turned.width, turned.height]);
    assert.ok(maxDiff(cropLine(turned, box).data, cropLine(drawn, box).data) < 1e-5, `${q} quarters`);
  }
  // a flattening resamples: the cut through it stays within a few levels of the drawn card's,
  // turned on its head after, too (the mapping of the two together)
  const quad = [
    [6, 4],
    [58, 7],
    [56, 37],
    [4, 34],
  ];
  const flat = flattenCard(cv, img, quad);
  // the drawn card is the picture warped by the card's matrix (m: picture to card), pixel for pixel
  const drawn = pixelsOf(cv, flat.img);
  const src = new cv.Mat(img.height, img.width, cv.CV_8UC3);
  src.data.set(img.data);
  const mm = cv.matFromArray(3, 3, cv.CV_64F, flat.m);
  const warped = new cv.Mat();
  const size = new cv.Size(drawn.width, drawn.height);
  cv.warpPerspective(src, warped, mm, size, cv.INTER_LINEAR, cv.BORDER_REPLICATE, new cv.Scalar());
  assert.ok(maxDiff(drawn.data, warped.data) <= 1);
  for (const m of [src, mm, warped]) m.delete();
  for (const view of [flat.img, turnPicture(cv, flat.img, 2).img]) {
    const inner = { ...box, cx: view.width / 2, cy: view.height / 2, w: view.width / 3, h: 40 };
    const diff = maxDiff(cropLine(view, inner).data, cropLine(pixelsOf(cv, view), inner).data);
    assert.ok(diff < 12 / 127.5, `${diff * 127.5} levels apart`);
  }
});

test('a card shown inside a screen is found, not the screen around it', async () => {
  const cv = await loadCv();
  const W = 1000,
    H = 700;
  const img = { width: W, height: H, data: new Uint8Array(W * H * 3).fill(30) };
  const fill = (x0, y0, x1, y1, v) => {
    for (let y = y0; y < y1; y++) img.data.fill(v, (y * W + x0) * 3, (y * W + x1) * 3);
  };
  fill(40, 40, 960, 615, 200); // a 16:10 screen, as card-shaped as a card
  fill(350, 200, 650, 389, 250); // the card in a photo viewer
  const line = (cx, cy, w) => ({ cx, cy, ux: 1, uy: 0, w, h: 14 });
  const menus = Array.from({ length: 12 }, (_, i) => line(120 + (i % 2) * 700, 80 + i * 40, 90));
  const printed = Array.from({ length: 5 }, (_, i) => line(500, 230 + i * 32, 160));
  const quad = findCardQuads(cv, img, menus.concat(printed))[0];
  assert.ok(quad, 'no outline');
  for (const [[x, y], [wx, wy]] of quad.map((p, i) => [
    p,
    [
      [350, 200],
      [650, 200],
      [650, 389],
      [350, 389],
    ][i],
  ])) {
    assert.ok(Math.abs(x - wx) < 6 && Math.abs(y - wy) < 6, `corner ${x}, ${y} for ${wx}, ${wy}`);
  }
});

test('a card small on a large screen is found while it can be read; one too small to read is not', async () => {
  const cv = await loadCv();
  const W = 1920,
    H = 1080;
  // a card 320 pixels wide holds a twentieth of the screen, its print some 10 pixels high; one
  // 160 pixels wide has print of 5, too small to read
  for (const [w, found] of [
    [320, true],
    [160, false],
  ]) {
    const img = { width: W, height: H, data: new Uint8Array(W * H * 3).fill(40) };
    const h = Math.round(w / 1.585),
      x0 = 800,
      y0 = 450;
    for (let y = y0; y < y0 + h; y++) img.data.fill(235, (y * W + x0) * 3, (y * W + x0 + w) * 3);
    const printed = Array.from({ length: 5 }, (_, i) => ({
      cx: x0 + w / 2,
      cy: y0 + ((i + 1) * h) / 6,
      ux: 1,
      uy: 0,
      w: w / 2,
      h: h / 12,
    }));
    const [quad] = findCardQuads(cv, img, printed);
    assert.equal(Boolean(quad), found, `a card ${w} pixels wide: ${JSON.stringify(quad)}`);
    if (quad) {
      const xs = quad.map(([x]) => x);
      assert.ok(Math.abs(Math.min(...xs) - x0) < 6 && Math.abs(Math.max(...xs) - x0 - w) < 6, `x ${xs}`);
    }
  }
});

test('a card turned by a quarter is found by its lines running up and down', async () => {
  const cv = await loadCv();
  const W = 800,
    H = 900;
  const img = { width: W, height: H, data: new Uint8Array(W * H * 3).fill(40) };
  for (let y = 150; y < 750; y++) img.data.fill(235, (y * W + 210) * 3, (y * W + 589) * 3);
  // detection boxes keep the side nearest to horizontal as their width: these lines are tall boxes
  const printed = Array.from({ length: 5 }, (_, i) => ({ cx: 280 + i * 50, cy: 420, ux: 1, uy: 0, w: 16, h: 300 }));
  const quad = findCardQuads(cv, img, printed)[0];
  assert.ok(quad, 'no outline');
  const xs = quad.map(([x]) => x),
    ys = quad.map(([, y]) => y);
  assert.ok(Math.abs(Math.min(...xs) - 210) < 6 && Math.abs(Math.max(...xs) - 589) < 6, `x ${xs}`);
  assert.ok(Math.abs(Math.min(...ys) - 150) < 6 && Math.abs(Math.max(...ys) - 750) < 6, `y ${ys}`);
});

test('a card whose edge is broken where a sheet as light as the card touches it is still found', async () => {
  const cv = await loadCv();
  const W = 640,
    H = 480;
  const img = { width: W, height: H, data: new Uint8Array(W * H * 3).fill(40) };
  const fill = (x0, y0, x1, y1, v) => {
    for (let y = y0; y < y1; y++) img.data.fill(v, (y * W + x0) * 3, (y * W + x1) * 3);
  };
  fill(150, 120, 490, 335, 235); // the card
  fill(0, 220, 150, 225, 235); // a strip of paper from the picture's edge, its own edges run into the card's
  const printed = Array.from({ length: 5 }, (_, i) => ({ cx: 320, cy: 150 + i * 38, ux: 1, uy: 0, w: 200, h: 14 }));
  const quad = findCardQuads(cv, img, printed)[0];
  assert.ok(quad, 'no outline');
  for (const [[x, y], [wx, wy]] of quad.map((p, i) => [
    p,
    [
      [150, 120],
      [490, 120],
      [490, 335],
      [150, 335],
    ][i],
  ])) {
    assert.ok(Math.abs(x - wx) < 4 && Math.abs(y - wy) < 4, `corner ${x}, ${y} for ${wx}, ${wy}`);
  }
});

test('a flattened card is level when its long lines are, whatever its short captions lean', () => {
  const box = (w, degrees) => ({
    cx: 0,
    cy: 0,
    ux: Math.cos((degrees * Math.PI) / 180),
    uy: Math.sin((degrees * Math.PI) / 180),
    w,
    h: 30,
  });
  const long = [box(400, 0.2), box(380, -0.4), box(300, 0.6), box(520, 0.1)];
  const cases = [
    ['level lines, two short captions a few degrees off', [...long, box(90, 4), box(80, -3.6)], true],
    [
      'the long lines slant: a corner in the wrong place',
      [box(400, 5), box(380, 4.5), box(300, 0.3), box(90, 0)],
      false,
    ],
    ['too few lines to tell', [box(400, 0), box(300, 0)], false],
  ];
  for (const [name, boxes, want] of cases) assert.equal(linesLevel(boxes), want, name);
  // a small card detected again at 1.7 times its size in the picture: its short lines' boxes lean
  // by up to 3.7 degrees while the card is level; the same boxes on a card at its own size are not
  const small = [box(179, -2.7), box(121, -3.7), box(122, -3.5), box(319, -0.3), box(370, -0.8), box(440, 0)];
  assert.equal(linesLevel(small, 1.7), true, 'enlarged 1.7 times');
  assert.equal(linesLevel(small), false, 'at its own size');
  assert.equal(linesLevel([box(400, 5), box(380, 4.5), box(300, 0.3), box(90, 0)], 1.7), false, 'slanting, enlarged');
});

test('text slanting far is levelled by its slant; level, upright or scattered text is not', () => {
  const line = (degrees, w = 200) => {
    const a = (degrees * Math.PI) / 180;
    return { cx: 300, cy: 300, ux: Math.cos(a), uy: Math.sin(a), w, h: 20 };
  };
  const deg = (r) => (r === null ? null : Math.round((r * 180) / Math.PI));
  for (const [what, boxes, want] of [
    ['turned 26 degrees', [26, 27, 25, 26].map((d) => line(d)), 26],
    ['turned -30 degrees', [-30, -31, -29].map((d) => line(d)), -30],
    ['about level', [3, 4, 2].map((d) => line(d)), null],
    // a box keeps its side nearest to horizontal as its width: an upright line is a tall box
    ['up and down', [0, 0, 0].map(() => ({ cx: 300, cy: 300, ux: 1, uy: 0, w: 20, h: 200 })), null],
    ['every way', [25, 70, -40, 5, 50].map((d) => line(d)), null],
    ['two lines only', [26, 26].map((d) => line(d)), null],
  ])
    assert.equal(deg(steepSlant(boxes, 20)), want, what);
});

test('both sides photographed side by side: two cards, the one with more text first', async () => {
  const cv = await loadCv();
  const W = 1000,
    H = 500;
  const img = { width: W, height: H, data: new Uint8Array(W * H * 3).fill(40) };
  const fill = (x0, y0, x1, y1, v) => {
    for (let y = y0; y < y1; y++) img.data.fill(v, (y * W + x0) * 3, (y * W + x1) * 3);
  };
  fill(40, 100, 460, 365, 235);
  fill(540, 110, 960, 375, 235);
  const lines = (x, n) =>
    Array.from({ length: n }, (_, i) => ({ cx: x, cy: 140 + i * 40, ux: 1, uy: 0, w: 200, h: 16 }));
  const quads = findCardQuads(cv, img, [...lines(250, 4), ...lines(750, 6)]);
  assert.equal(quads.length, 2);
  assert.ok(quads[0].every(([x]) => x > 500) && quads[1].every(([x]) => x < 500), JSON.stringify(quads));
  // an outline holding fewer lines than a card prints is no second card
  assert.equal(findCardQuads(cv, img, [...lines(250, 2), ...lines(750, 6)]).length, 1);
});

test('a steeply tilted card is found when its lines run between its converging edges, not across them', async () => {
  const cv = await loadCv();
  const W = 1000,
    H = 700;
  // upper edge rising 11 degrees to the right, lower edge falling 2: the far end of the card is
  // the smaller, as a camera tilted steeply sees it
  const quad = [
    [200, 250],
    [800, 133],
    [840, 560],
    [240, 581],
  ];
  const img = { width: W, height: H, data: new Uint8Array(W * H * 3).fill(40) };
  for (let y = 0; y < H; y++)
    for (let x = 0; x < W; x++) {
      const inside = quad.every(([x0, y0], i) => {
        const [x1, y1] = quad[(i + 1) % 4];
        return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0) >= 0;
      });
      if (inside) img.data.fill(235, (y * W + x) * 3, (y * W + x) * 3 + 3);
    }
  const lines = (degrees) =>
    Array.from({ length: 5 }, (_, i) => {
      const a = (degrees * Math.PI) / 180;
      return { cx: 520, cy: 260 + i * 60, ux: Math.cos(a), uy: Math.sin(a), w: 300, h: 18 };
    });
  // lines turned from the upper edge's -11 degrees to the lower edge's 2, as they lie between
  const found = findCardQuads(cv, img, lines(-4))[0];
  assert.ok(found, 'no outline');
  for (const [[x, y], [wx, wy]] of found.map((p, i) => [p, quad[i]]))
    assert.ok(Math.abs(x - wx) < 6 && Math.abs(y - wy) < 6, `corner ${x}, ${y} for ${wx}, ${wy}`);
  // text turned well beyond both edges is not this outline's
  assert.equal(findCardQuads(cv, img, lines(14)).length, 0);
});
