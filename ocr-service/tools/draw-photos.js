#!/usr/bin/env node
'use strict';
// Draws a held-out set of phone photos of identity cards, to check the recogniser's photo rules
// on pictures they were not tuned on: the same eight conditions as the development photos, drawn
// with other seeds and other settings (steeper and flatter tilts, larger in-plane turns, other
// frame sizes, card sizes, JPEG qualities, screen zooms and window sizes). The cards are the
// synthetic clean card pictures, cut out and placed on a drawn desk. Nothing is written to the
// repository: the pictures go to the folder given (a few MB). One file though long: a tool read
// top to bottom, as the steps that draw one photo.
//
//   node tools/draw-photos.js --out /tmp/photos2 [--cards ../shared/cards] [--seed N] [--per N]
//                             [--range NAME=LO:HI ...]
//
// --range draws a setting from LO to HI in every condition that has it, instead of the
// condition's own range: tilt, inplane (degrees, either way), frac (the card's share of the frame),
// frame (the frame's long side, pixels), cardPx (a low-resolution card's width), quality (its JPEG),
// blurPx, sigma (noise), zoom (a screenshot's viewer zoom). Several sets drawn with other seeds
// and ranges tell a rule that holds for cards from one that fits a set.
//
// Each picture has its truth beside it, as the card's: side, fields, printed_lines, and params
// (condition, the card's corners in the stored pixels, the turn, the JPEG quality).

const fs = require('node:fs');
const path = require('node:path');
const sharp = require('sharp');
const { loadCv, withMats } = require('../src/cv');

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : dflt;
};
const OUT = opt('--out', '');
const CARDS = path.resolve(opt('--cards', path.join(__dirname, '..', '..', '..', 'shared', 'cards')));
const SEED = Number(opt('--seed', 20261213));
const PER = Number(opt('--per', 12)); // pictures per condition, half fronts and half backs
const RANGES = {};
args.forEach((a, i) => {
  if (a !== '--range') return;
  const m = /^(\w+)=(-?[\d.]+):(-?[\d.]+)$/.exec(args[i + 1] ?? '');
  if (!m) throw new Error(`--range NAME=LO:HI, not "${args[i + 1]}"`);
  RANGES[m[1]] = [Number(m[2]), Number(m[3])];
});

// A seeded random source (mulberry32), so a set is drawn again the same.
function randomSource(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const r = { next, between: (lo, hi) => lo + (hi - lo) * next(), pick: (xs) => xs[Math.floor(next() * xs.length)] };
  r.sign = () => (next() < 0.5 ? -1 : 1);
  r.gauss = () => Math.sqrt(-2 * Math.log(next() + 1e-12)) * Math.cos(2 * Math.PI * next());
  return r;
}

// The card's corners in a clean card picture: a card 856 x 540 pixels at scale 1 (85.6 x 54 mm),
// turned by `angle` degrees about its centre, its bounding box at card_offset.
function cardCorners(p) {
  const w = 856 * p.scale,
    h = 540 * p.scale;
  const a = (-p.angle * Math.PI) / 180;
  const c = Math.cos(a),
    s = Math.sin(a);
  const bw = Math.abs(w * c) + Math.abs(h * s),
    bh = Math.abs(w * s) + Math.abs(h * c);
  const cx = p.card_offset[0] + bw / 2,
    cy = p.card_offset[1] + bh / 2;
  return [
    [-w / 2, -h / 2],
    [w / 2, -h / 2],
    [w / 2, h / 2],
    [-w / 2, h / 2],
  ].map(([x, y]) => [cx + x * c - y * s, cy + x * s + y * c]);
}

function toMat(cv, track, { width, height, data }, channels = 3) {
  const m = track(new cv.Mat(height, width, channels === 4 ? cv.CV_8UC4 : cv.CV_8UC3));
  m.data.set(data);
  return m;
}

// Warps src (RGB or RGBA) so that its corners `from` land on `to`, into a width x height picture.
function warp(cv, src, from, to, width, height, channels) {
  return withMats((track) => {
    const s = toMat(cv, track, src, channels);
    const h = track(
      cv.getPerspectiveTransform(
        track(cv.matFromArray(4, 1, cv.CV_32FC2, from.flat())),
        track(cv.matFromArray(4, 1, cv.CV_32FC2, to.flat())),
      ),
    );
    const d = track(new cv.Mat());
    const border = new cv.Scalar(0, 0, 0, 0);
    cv.warpPerspective(s, d, h, new cv.Size(width, height), cv.INTER_LINEAR, cv.BORDER_CONSTANT, border);
    return { width, height, data: new Uint8Array(d.data) };
  });
}

// The flat card, RGBA, its rounded corners (3.18 mm) transparent.
async function flatCard(cv, file, truth) {
  const { data, info } = await sharp(file).removeAlpha().raw().toBuffer({ resolveWithObject: true });
  const corners = cardCorners(truth.params);
  const W = Math.round(856 * truth.params.scale),
    H = Math.round(540 * truth.params.scale);
  const flat = warp(
    cv,
    { width: info.width, height: info.height, data },
    corners,
    [
      [0, 0],
      [W, 0],
      [W, H],
      [0, H],
    ],
    W,
    H,
    3,
  );
  const rgba = new Uint8Array(W * H * 4);
  const r = (W * 3.18) / 85.6;
  for (let y = 0; y < H; y++)
    for (let x = 0; x < W; x++) {
      const dx = Math.max(0, r - x - 0.5, x + 0.5 - (W - r)),
        dy = Math.max(0, r - y - 0.5, y + 0.5 - (H - r));
      const inside = Math.max(0, Math.min(1, r - Math.hypot(dx, dy) + 0.5));
      const i = y * W + x;
      rgba.set(flat.data.subarray(i * 3, i * 3 + 3), i * 4);
      rgba[i * 4 + 3] = Math.round(255 * inside);
    }
  return { width: W, height: H, data: rgba };
}

// A desk: wood grain, a laminate's flat colour with fine speckle, or a cloth's weave; some with a
// sheet of paper with lines of print, partly under where the card goes.
function desk(rnd, W, H) {
  const kind = rnd.pick(['wood', 'laminate', 'cloth', 'stone']);
  const base = {
    wood: [rnd.between(110, 170), rnd.between(70, 110), rnd.between(40, 70)],
    laminate: [rnd.between(150, 215), rnd.between(150, 210), rnd.between(140, 200)],
    cloth: [rnd.between(40, 120), rnd.between(50, 120), rnd.between(60, 150)],
    stone: [rnd.between(90, 160), rnd.between(90, 160), rnd.between(90, 160)],
  }[kind];
  const img = new Uint8Array(W * H * 3);
  const f1 = rnd.between(0.01, 0.04),
    f2 = rnd.between(0.1, 0.3),
    ph = rnd.between(0, 6);
  const grainAngle = rnd.between(-0.4, 0.4);
  const ca = Math.cos(grainAngle),
    sa = Math.sin(grainAngle);
  for (let y = 0; y < H; y++)
    for (let x = 0; x < W; x++) {
      const u = x * ca + y * sa,
        v = -x * sa + y * ca;
      let k;
      if (kind === 'wood') k = 1 + 0.18 * Math.sin(v * f1 + 3 * Math.sin(u * 0.004 + ph)) + 0.05 * Math.sin(v * f2);
      else if (kind === 'cloth') k = 1 + 0.12 * Math.sin(x * 1.3) * Math.sin(y * 1.3) + 0.04 * Math.sin(u * f1);
      else if (kind === 'stone') k = 1 + 0.1 * Math.sin(u * f1 + Math.sin(v * f1 * 2 + ph) * 2);
      else k = 1 + 0.03 * Math.sin(u * f1);
      for (let c = 0; c < 3; c++) img[(y * W + x) * 3 + c] = Math.max(0, Math.min(255, base[c] * k));
    }
  return { img, kind };
}

function fillQuad(img, W, H, quad, colour, alpha = 1) {
  const xs = quad.map((p) => p[0]),
    ys = quad.map((p) => p[1]);
  const x0 = Math.max(0, Math.floor(Math.min(...xs))),
    x1 = Math.min(W - 1, Math.ceil(Math.max(...xs)));
  const y0 = Math.max(0, Math.floor(Math.min(...ys))),
    y1 = Math.min(H - 1, Math.ceil(Math.max(...ys)));
  const inside = (x, y) => {
    let sign = 0;
    for (let i = 0; i < 4; i++) {
      const [ax, ay] = quad[i],
        [bx, by] = quad[(i + 1) % 4];
      const c = Math.sign((bx - ax) * (y - ay) - (by - ay) * (x - ax));
      if (c && sign && c !== sign) return false;
      if (c) sign = c;
    }
    return true;
  };
  for (let y = y0; y <= y1; y++)
    for (let x = x0; x <= x1; x++)
      if (inside(x + 0.5, y + 0.5))
        for (let c = 0; c < 3; c++) {
          const i = (y * W + x) * 3 + c;
          img[i] = img[i] * (1 - alpha) + colour[c] * alpha;
        }
}

// The homography taking the card's flat corners to where a camera tilted by `tilt` degrees about
// an axis in direction `axis`, turned in-plane by `inplane`, sees them: a rectangle `w` wide around
// (cx, cy).
function cardQuad(rnd, { cx, cy, w, tilt, axis, inplane }) {
  const h = (w * 54) / 85.6;
  const t = (tilt * Math.PI) / 180,
    a = (axis * Math.PI) / 180,
    r = (inplane * Math.PI) / 180;
  const f = 1.2 * w; // a phone's focal length against the card: about a card and a bit away
  return [
    [-w / 2, -h / 2],
    [w / 2, -h / 2],
    [w / 2, h / 2],
    [-w / 2, h / 2],
  ].map(([x, y]) => {
    // the card plane turned about the axis, then seen in perspective
    const ax = Math.cos(a),
      ay = Math.sin(a);
    const along = x * ax + y * ay,
      across = -x * ay + y * ax;
    const z = across * Math.sin(t);
    const across2 = across * Math.cos(t);
    let px = along * ax - across2 * ay,
      py = along * ay + across2 * ax;
    const k = f / (f + z);
    px *= k;
    py *= k;
    return [cx + px * Math.cos(r) - py * Math.sin(r), cy + px * Math.sin(r) + py * Math.cos(r)];
  });
}

// Lays the RGBA card on the RGB picture through its quad; answers nothing, changes img.
function lay(cv, img, W, H, card, quad) {
  const on = warp(
    cv,
    card,
    [
      [0, 0],
      [card.width, 0],
      [card.width, card.height],
      [0, card.height],
    ],
    quad,
    W,
    H,
    4,
  );
  for (let i = 0, j = 0; i < W * H * 3; i += 3, j += 4) {
    const al = on.data[j + 3] / 255;
    if (al === 0) continue;
    for (let c = 0; c < 3; c++) img[i + c] = img[i + c] * (1 - al) + on.data[j + c] * al;
  }
}

// Light across the picture: a gradient, a soft shadow band, a glare spot; or a plain vignette.
function light(rnd, img, W, H, { strong }) {
  const g0 = strong ? rnd.between(0.45, 0.7) : rnd.between(0.85, 0.95),
    g1 = strong ? rnd.between(1.0, 1.1) : 1;
  const ga = rnd.between(0, 2 * Math.PI);
  const band = strong ? { a: rnd.between(0, Math.PI), off: rnd.between(-0.3, 0.3), w: rnd.between(0.05, 0.15) } : null;
  const glare = strong ? { x: rnd.between(0.2, 0.8) * W, y: rnd.between(0.2, 0.8) * H, r: rnd.between(30, 80) } : null;
  const D = Math.hypot(W, H);
  for (let y = 0; y < H; y++)
    for (let x = 0; x < W; x++) {
      const u = ((x - W / 2) * Math.cos(ga) + (y - H / 2) * Math.sin(ga)) / D + 0.5;
      let k = g0 + (g1 - g0) * u;
      const rr = Math.hypot(x - W / 2, y - H / 2) / (D / 2);
      k *= 1 - 0.25 * rr * rr; // vignetting
      if (band) {
        const d = ((x - W / 2) * Math.cos(band.a) + (y - H / 2) * Math.sin(band.a)) / D - band.off;
        k *= 1 - 0.35 * Math.exp(-((d / band.w) ** 2));
      }
      let add = 0;
      if (glare) add = 150 * Math.exp(-((Math.hypot(x - glare.x, y - glare.y) / glare.r) ** 2));
      for (let c = 0; c < 3; c++) {
        const i = (y * W + x) * 3 + c;
        img[i] = Math.max(0, Math.min(255, img[i] * k + add));
      }
    }
}

function noise(rnd, img, sigma) {
  for (let i = 0; i < img.length; i++) img[i] = Math.max(0, Math.min(255, img[i] + sigma * rnd.gauss()));
}

// Defocus (a disc) or motion (a line) blur.
function blur(cv, img, W, H, kind, size, angle) {
  withMats((track) => {
    const m = toMat(cv, track, { width: W, height: H, data: img });
    const n = Math.max(3, Math.round(size) | 1);
    const k = track(cv.Mat.zeros(n, n, cv.CV_32F));
    let sum = 0;
    for (let y = 0; y < n; y++)
      for (let x = 0; x < n; x++) {
        const dx = x - (n - 1) / 2,
          dy = y - (n - 1) / 2;
        const on =
          kind === 'defocus'
            ? Math.hypot(dx, dy) <= n / 2
            : Math.abs(-dx * Math.sin(angle) + dy * Math.cos(angle)) < 0.5 && Math.hypot(dx, dy) <= n / 2;
        if (on) {
          k.floatPtr(y, x)[0] = 1;
          sum++;
        }
      }
    for (let i = 0; i < n * n; i++) k.data32F[i] /= sum;
    cv.filter2D(m, m, -1, k);
    img.set(m.data);
  });
}

// The stored pixels turned counter-clockwise by q quarters; the corners carried along.
function turnCcw(img, W, H, q, quad) {
  let cur = { img, W, H, quad };
  for (let n = 0; n < q; n++) {
    const { img: a, W: w, H: h } = cur;
    const out = new Uint8Array(a.length);
    // (x, y) goes to (y, w - 1 - x) in a picture h wide and w high
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++) {
        const i = (y * w + x) * 3,
          o = ((w - 1 - x) * h + y) * 3;
        out[o] = a[i];
        out[o + 1] = a[i + 1];
        out[o + 2] = a[i + 2];
      }
    cur = { img: out, W: h, H: w, quad: cur.quad.map(([x, y]) => [y, w - x]) };
  }
  return cur;
}

// A screen capture of an image viewer showing the photo at `zoom`: title bar, a list of files,
// a status line, the photo in the middle of the viewing area.
async function screenshot(rnd, photo, W, H, zoom, quad) {
  const SW = rnd.pick([1920, 1680, 1366]),
    SH = { 1920: 1080, 1680: 1050, 1366: 768 }[SW];
  const img = new Uint8Array(SW * SH * 3).fill(rnd.pick([246, 236, 40]));
  fillQuad(
    img,
    SW,
    SH,
    [
      [0, 0],
      [SW, 0],
      [SW, 34],
      [0, 34],
    ],
    [60, 90, 140],
  );
  fillQuad(
    img,
    SW,
    SH,
    [
      [0, 34],
      [220, 34],
      [220, SH],
      [0, SH],
    ],
    [228, 228, 228],
  );
  for (let y = 60; y < SH - 40; y += 26)
    fillQuad(
      img,
      SW,
      SH,
      [
        [16, y],
        [16 + rnd.between(60, 180), y],
        [16 + rnd.between(60, 180), y + 8],
        [16, y + 8],
      ],
      [90, 90, 90],
    );
  const pw = Math.round(W * zoom),
    phh = Math.round(H * zoom);
  const small = await sharp(Buffer.from(photo), { raw: { width: W, height: H, channels: 3 } })
    .resize(pw, phh)
    .raw()
    .toBuffer();
  const ox = Math.round(220 + (SW - 220 - pw) / 2),
    oy = Math.round(34 + (SH - 34 - 30 - phh) / 2);
  for (let y = 0; y < phh; y++) {
    const sy = oy + y;
    if (sy < 34 || sy >= SH - 30) continue;
    for (let x = 0; x < pw; x++) {
      const sx = ox + x;
      if (sx < 220 || sx >= SW) continue;
      img.set(small.subarray((y * pw + x) * 3, (y * pw + x) * 3 + 3), (sy * SW + sx) * 3);
    }
  }
  return { img, W: SW, H: SH, quad: quad.map(([x, y]) => [ox + x * zoom, oy + y * zoom]) };
}

// The eight conditions, each with settings other than the development photos'.
const CONDITIONS = {
  a_perspective: (r) => ({ tilt: r.between(18, 32), inplane: r.between(-12, 12), frac: r.between(0.35, 0.7) }),
  b_inplane: (r) => ({ tilt: r.between(0, 5), inplane: r.sign() * r.between(12, 28), frac: r.between(0.45, 0.75) }),
  c_rot_pixels: (r) => ({
    tilt: r.between(0, 12),
    inplane: r.between(-6, 6),
    frac: r.between(0.4, 0.7),
    turn: 1 + Math.floor(r.next() * 3),
  }),
  c_rot_exif: (r) => ({
    tilt: r.between(0, 12),
    inplane: r.between(-6, 6),
    frac: r.between(0.4, 0.7),
    turn: 1 + Math.floor(r.next() * 3),
    exif: true,
  }),
  d_lighting: (r) => ({ tilt: r.between(0, 15), inplane: r.between(-8, 8), frac: r.between(0.45, 0.75), strong: true }),
  e_blur_noise: (r) => ({
    tilt: r.between(0, 12),
    inplane: r.between(-6, 6),
    frac: r.between(0.45, 0.75),
    blur: r.pick(['defocus', 'motion']),
    blurPx: r.between(5, 11),
    sigma: r.between(4, 10),
  }),
  f_lowres_q40: (r) => ({
    tilt: r.between(0, 12),
    inplane: r.between(-6, 6),
    cardPx: r.between(360, 520),
    quality: Math.round(r.between(28, 52)),
  }),
  g_screenshot67: (r) => ({
    tilt: r.between(0, 15),
    inplane: r.between(-6, 6),
    frac: r.between(0.4, 0.7),
    zoom: r.pick([0.5, 0.8]),
  }),
};

const EXIF_OF_CCW = { 1: 6, 2: 3, 3: 8 }; // the tag that tells a viewer to turn the pixels upright

// A condition's settings with the ranges given on the command line drawn instead of its own.
function withRanges(rnd, set) {
  const s = { ...set };
  for (const [name, [lo, hi]] of Object.entries(RANGES)) {
    if (!(name in s)) continue;
    const v = rnd.between(lo, hi);
    if (name === 'inplane' && lo >= 0) s.inplane = Math.sign(s.inplane || 1) * v;
    else s[name] = name === 'quality' ? Math.round(v) : v;
  }
  return s;
}

async function drawOne(cv, rnd, cond, set, card, truth) {
  const s = withRanges(rnd, set);
  let W, H;
  if (s.cardPx) {
    W = Math.round(s.cardPx * rnd.between(1.25, 1.5));
    H = Math.round((W * 3) / 4);
  } else {
    const long = Math.round(rnd.between(...(RANGES.frame ?? [1200, 2000])));
    [W, H] =
      rnd.next() < 0.7 ? [long, Math.round((long * rnd.pick([9, 12])) / 16)] : [Math.round((long * 3) / 4), long];
  }
  const cardW = s.cardPx ?? s.frac * Math.min(W, H * 1.4);
  const quad = cardQuad(rnd, {
    cx: W / 2 + rnd.between(-0.08, 0.08) * W,
    cy: H / 2 + rnd.between(-0.08, 0.08) * H,
    w: cardW,
    tilt: s.tilt,
    axis: rnd.between(0, 180),
    inplane: s.inplane,
  });
  const { img, kind } = desk(rnd, W, H);
  if (rnd.next() < 0.5) {
    // a sheet of paper partly under the card, with lines of print on it
    const shift = [rnd.between(-0.4, 0.4) * cardW, rnd.between(-0.3, 0.3) * cardW];
    const sheet = quad.map(([x, y], i) => [
      x + shift[0] + (i % 3 ? 0.3 : -0.3) * cardW,
      y + shift[1] + (i < 2 ? -0.25 : 0.25) * cardW,
    ]);
    fillQuad(img, W, H, sheet, [240, 240, 236]);
  }
  // a drop shadow under the card
  fillQuad(
    img,
    W,
    H,
    quad.map(([x, y]) => [x + 6, y + 8]),
    [0, 0, 0],
    0.35,
  );
  lay(cv, img, W, H, card, quad);
  light(rnd, img, W, H, { strong: !!s.strong });
  if (s.blur) blur(cv, img, W, H, s.blur, s.blurPx, rnd.between(0, Math.PI));
  noise(rnd, img, s.sigma ?? rnd.between(1.5, 4));
  let out = { img, W, H, quad };
  if (s.zoom) out = await screenshot(rnd, img, W, H, s.zoom, quad);
  if (s.turn) out = turnCcw(out.img, out.W, out.H, s.turn, out.quad);
  const quality = s.quality ?? Math.round(rnd.between(70, 94));
  let pipe = sharp(Buffer.from(out.img), { raw: { width: out.W, height: out.H, channels: 3 } });
  if (s.exif) pipe = pipe.withMetadata({ orientation: EXIF_OF_CCW[s.turn] });
  const jpg = await pipe.jpeg({ quality }).toBuffer();
  const params = {
    condition: cond,
    ...s,
    desk: kind,
    image_size: [out.W, out.H],
    card_quad: out.quad.map((p) => p.map((v) => Math.round(v * 10) / 10)),
    jpeg_quality: quality,
    card_from: truth.file,
  };
  if (s.turn) params.stored_ccw_quarter_turns = s.turn;
  if (s.exif) params.exif_orientation = EXIF_OF_CCW[s.turn];
  return { jpg, params };
}

async function main() {
  if (!OUT) throw new Error('--out FOLDER is needed');
  const cv = await loadCv();
  const rnd = randomSource(SEED);
  const cards = fs
    .readdirSync(CARDS)
    .filter((f) => f.endsWith('.json'))
    .sort()
    .map((f) => ({ ...JSON.parse(fs.readFileSync(path.join(CARDS, f), 'utf8')), file: f.replace(/\.json$/, '.jpg') }));
  for (const [cond, settings] of Object.entries(CONDITIONS)) {
    const dir = path.join(OUT, cond);
    fs.mkdirSync(dir, { recursive: true });
    for (const side of ['front', 'back']) {
      const pool = cards.filter((c) => c.side === side);
      for (let n = 0; n < PER / 2; n++) {
        const truth = rnd.pick(pool);
        const card = await flatCard(cv, path.join(CARDS, truth.file), truth);
        const { jpg, params } = await drawOne(cv, rnd, cond, settings(rnd), card, truth);
        const name = `${side}_${String(n).padStart(3, '0')}`;
        fs.writeFileSync(path.join(dir, `${name}.jpg`), jpg);
        const { side: sd, fields, printed_lines } = truth;
        fs.writeFileSync(
          path.join(dir, `${name}.json`),
          `${JSON.stringify({ side: sd, fields, printed_lines, params }, null, 1)}\n`,
        );
      }
    }
    process.stderr.write(`${cond} drawn\n`);
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
