'use strict';
// The printed layout of the two sides of the resident identity card, in card units (the card is
// 856 x 540 units, x to the right, y downwards), and the fit of that layout to the characters
// read from a picture: which read characters are the printed captions, and the transform that
// carries the card onto the picture (a similarity: scale, rotation, offset; refined to an affine
// map for a card stretched one way, or to a perspective one for a card seen at a slant).

const { fitSimilarity, fitAffine, fitHomography, applySim, invertSim } = require('./geometry');

const CARD_W = 856,
  CARD_H = 540;

function row(text, xs, y) {
  return { text, pts: xs.map((x) => [x, y]) };
}

// Caption centres, measured on cards of the development set.
const CAPTIONS = {
  front: [
    row('姓名', [88.2, 136.4], 92.5),
    row('性别', [87.6, 135.2], 159.5),
    row('民族', [308.6, 360.4], 159.5),
    row('出生', [87.5, 135.9], 224.8),
    row('住址', [88.3, 138.2], 290.0),
    row('公民身份号码', [87.6, 110.3, 137.3, 161.9, 185.5, 210.5], 473.9),
  ],
  back: [
    row('中华人民共和国', [281.2, 340.3, 397.3, 454.0, 513.0, 571.4, 627.0], 108.7),
    row('居民身份证', [280.0, 369.1, 461.8, 552.5, 643.9], 209.3),
    row('签发机关', [186.4, 211.3, 236.5, 260.3], 423.7),
    row('有效期限', [186.6, 211.8, 236.1, 261.3], 488.1),
  ],
};

// Where each field's value is printed: x range and y range in card units.
const FIELDS = {
  front: {
    姓名: { x0: 158, x1: 565, y0: 58, y1: 126 },
    性别: { x0: 158, x1: 290, y0: 126, y1: 192 },
    // from the caption's right edge: a fit a little off must not cut the value's first character
    // (a caption character read there is no group's name and is dropped)
    民族: { x0: 372, x1: 565, y0: 126, y1: 192 },
    出生: { x0: 158, x1: 565, y0: 192, y1: 257 },
    住址: { x0: 158, x1: 565, y0: 257, y1: 435 },
    // the number ends close to the card's right edge: a fit a little off must not cut its last digit
    公民身份号码: { x0: 250, x1: 900, y0: 435, y1: 525 },
  },
  back: {
    签发机关: { x0: 285, x1: 856, y0: 392, y1: 455 },
    有效期限: { x0: 285, x1: 856, y0: 455, y1: 525 },
  },
};

// Printed lines of each side, top to bottom: the caption words that open them and the fields
// they carry (for the general operation's one-line-per-printed-line answer).
const PRINTED = {
  front: [['姓名'], ['性别', '民族'], ['出生'], ['住址'], ['公民身份号码']],
  back: [['中华人民共和国'], ['居民身份证'], ['签发机关'], ['有效期限']],
};

const TOL = 14; // how far (card units) a caption character may sit from its printed place

// Every read character that equals a caption character is a possible match.
function candidates(lines, side) {
  const byChar = new Map();
  let places = 0;
  CAPTIONS[side].forEach((cap, ci) => {
    [...cap.text].forEach((ch, k) => {
      if (!byChar.has(ch)) byChar.set(ch, []);
      byChar.get(ch).push({ ci, place: places++, tpl: cap.pts[k] });
    });
  });
  // `place` numbers the caption places and `read` the read characters, from 0
  const out = [];
  let read = 0;
  for (const line of lines)
    for (const c of line.chars) {
      for (const t of byChar.get(c.ch) || [])
        out.push({ img: [c.x, c.y], tpl: t.tpl, place: t.place, ci: t.ci, read, char: c });
      read++;
    }
  out.places = places;
  out.reads = read;
  return out;
}

// Matches under transform t (card -> picture): at most one read character per caption place,
// the nearest one within TOL.
function inliers(cands, t) {
  const inv = invertSim(t);
  const best = new Map();
  for (const c of cands) {
    const p = applySim(inv, c.img);
    const d = Math.hypot(p[0] - c.tpl[0], p[1] - c.tpl[1]);
    if (d > TOL) continue;
    const cur = best.get(c.place);
    if (!cur || d < cur.d) best.set(c.place, { c, d });
  }
  // one picture character cannot be two caption places
  const byChar = new Map();
  for (const v of best.values()) {
    const cur = byChar.get(v.c.read);
    if (!cur || v.d < cur.d) byChar.set(v.c.read, v);
  }
  return [...byChar.values()].map((v) => v.c);
}

// How many matches inliers(cands, t) makes, without making them: of the many placements tried,
// only the best one's matches are wanted. `work` is from countWork(cands).
function inlierCount(cands, t, work) {
  const inv = invertSim(t);
  const { dist, nearest, seen } = work;
  nearest.fill(-1);
  for (let i = 0; i < cands.length; i++) {
    const c = cands[i];
    const p = applySim(inv, c.img);
    const d = Math.hypot(p[0] - c.tpl[0], p[1] - c.tpl[1]);
    if (d > TOL) continue;
    if (nearest[c.place] < 0 || d < dist[c.place]) {
      nearest[c.place] = i;
      dist[c.place] = d;
    }
  }
  // each read character counts once, however many caption places it is the nearest to
  const stamp = ++work.stamp;
  let n = 0;
  for (let place = 0; place < nearest.length; place++) {
    if (nearest[place] < 0) continue;
    const read = cands[nearest[place]].read;
    if (seen[read] !== stamp) {
      seen[read] = stamp;
      n++;
    }
  }
  return n;
}

const countWork = (cands) => ({
  dist: new Float64Array(cands.places),
  nearest: new Int32Array(cands.places),
  seen: new Int32Array(cands.reads),
  stamp: 0,
});

function plausible(t, opts) {
  if (!t) return false;
  const maxAngle = opts.maxAngle ?? Math.PI / 4;
  return t.scale > (opts.minScale ?? 0.05) && t.scale < (opts.maxScale ?? 20) && Math.abs(t.angle) <= maxAngle;
}

// An affine refinement stays near the similarity it refines: neither axis stretched or squeezed
// by more than a third against it (beyond that the captions were misread, not the card slanted).
function affinePlausible(a, t) {
  const [p, q, , r, u] = a.m;
  const sx = Math.hypot(p, r) / t.scale,
    sy = Math.hypot(q, u) / t.scale;
  return sx > 0.75 && sx < 1.33 && sy > 0.75 && sy < 1.33 && p * u - q * r > 0;
}

// Fits the layout of `side` to the read lines. Answers null when fewer than `minMatches` caption
// characters from at least two caption words agree on one placement; otherwise
// { side, t (card -> picture), inv (picture -> card), matches, words }.
function fitLayout(lines, side, opts = {}) {
  const minMatches = opts.minMatches ?? 4;
  const cands = candidates(lines, side);
  const work = countWork(cands);
  let best = null;
  for (let i = 0; i < cands.length; i++) {
    for (let j = i + 1; j < cands.length; j++) {
      const a = cands[i],
        b = cands[j];
      if (a.place === b.place) continue;
      if (a.read === b.read) continue;
      const dt = Math.hypot(a.tpl[0] - b.tpl[0], a.tpl[1] - b.tpl[1]);
      if (dt < 20) continue;
      const t = fitSimilarity([a.tpl, b.tpl], [a.img, b.img]);
      if (!plausible(t, opts)) continue;
      const n = inlierCount(cands, t, work);
      if (!best || n > best.n) best = { t, n };
    }
  }
  if (!best || best.n < 2) return null;
  // refine on all matches, twice
  let { t } = best;
  let inl = inliers(cands, t);
  for (let r = 0; r < 2; r++) {
    const t2 = fitSimilarity(
      inl.map((c) => c.tpl),
      inl.map((c) => c.img),
    );
    if (!plausible(t2, opts)) break;
    const inl2 = inliers(cands, t2);
    if (inl2.length < inl.length) break;
    t = t2;
    inl = inl2;
  }
  let words = new Set(inl.map((c) => c.ci));
  if (inl.length < minMatches || words.size < 2) return null;
  // A card seen at a slant, or flattened from a slightly wrong outline, is stretched more one way
  // than the other: with captions on three or more printed rows, an affine fit follows that.
  const a =
    words.size >= 3 && inl.length >= 6
      ? fitAffine(
          inl.map((c) => c.tpl),
          inl.map((c) => c.img),
        )
      : null;
  if (a && affinePlausible(a, t)) {
    const inlA = inliers(cands, a);
    if (inlA.length >= inl.length) {
      t = a;
      inl = inlA;
      words = new Set(inl.map((c) => c.ci));
    }
  }
  const h = perspectiveFit(cands, inl, t);
  if (h) {
    t = h.t;
    inl = h.inl;
    words = new Set(inl.map((c) => c.ci));
  }
  return { side, t, inv: invertSim(t), matches: inl, words };
}

// A card photographed at a slant is a plane seen in perspective: its printed rows, parallel on the
// card, converge in the picture, and an affine fit follows them in the middle of the card only, so
// the far ends of long values fall out of their fields. Where the matched captions span at least
// PERSPECTIVE_SPAN of the card each way (the back's four rows do; the front's stand along its left
// edge, and a perspective fit there would only be extrapolated), a perspective fit takes over when
// it places them clearly better than the fit found so far, keeping every caption matched: on a card
// seen square-on the two differ by what two more parameters absorb of the noise, about a tenth.
// Answers { t, inl } or null.
function perspectiveFit(cands, inl, t) {
  // fitted to the captions matched so far, then again to those it matches (a steep slant leaves
  // the far captions unmatched by an affine fit)
  let h = null,
    matched = inl;
  for (let round = 0; round < 2; round++) {
    if (matched.length < 8) return null;
    h = fitHomography(
      matched.map((c) => c.tpl),
      matched.map((c) => c.img),
    );
    if (!h || !perspectivePlausible(h, t)) return null;
    const more = inliers(cands, h);
    if (more.length < matched.length) break;
    matched = more;
  }
  const span = (vs) => Math.max(...vs) - Math.min(...vs);
  const xs = matched.map((c) => c.tpl[0]),
    ys = matched.map((c) => c.tpl[1]);
  if (span(xs) < PERSPECTIVE_SPAN * CARD_W || span(ys) < PERSPECTIVE_SPAN * CARD_H) return null;
  if (matched.length < inl.length || residual(matched, h) > PERSPECTIVE_GAIN * residual(matched, t)) return null;
  return { t: h, inl: matched };
}
const PERSPECTIVE_GAIN = 0.7;
// of the card's width and height: the front's captions reach a third of its width
const PERSPECTIVE_SPAN = 0.4;

// The root mean square distance, in card units, of the matched captions from their printed
// places under transform t.
function residual(inl, t) {
  const inv = invertSim(t);
  let sum = 0;
  for (const c of inl) {
    const p = applySim(inv, c.img);
    sum += (p[0] - c.tpl[0]) ** 2 + (p[1] - c.tpl[1]) ** 2;
  }
  return Math.sqrt(sum / inl.length);
}

// A perspective fit keeps the whole card in front of the camera, no part of it more than twice as
// far as another (a camera held that steeply reads no card), and the card's corners in the order
// the fit found so far puts them; beyond that the captions were misplaced, not the card seen at a
// slant.
function perspectivePlausible(h, t) {
  const corners = [
    [0, 0],
    [CARD_W, 0],
    [CARD_W, CARD_H],
    [0, CARD_H],
  ];
  const depth = corners.map(([x, y]) => h.h[6] * x + h.h[7] * y + h.h[8]);
  if (Math.min(...depth) <= 0 || Math.max(...depth) > 2 * Math.min(...depth)) return false;
  const area = (f) => {
    const q = corners.map((p) => applySim(f, p));
    return q.reduce((s, p, k) => s + p[0] * q[(k + 1) % 4][1] - q[(k + 1) % 4][0] * p[1], 0);
  };
  return Math.sign(area(h)) === Math.sign(area(t));
}

const otherSide = (side) => (side === 'front' ? 'back' : 'front');

// Do two fits place two cards, each lying outside the other (a photocopy page with both sides,
// two cards side by side)? One card whose captions partly fit the other side's layout places that
// fit over itself.
function cardsApart(a, b) {
  const centre = [CARD_W / 2, CARD_H / 2];
  const outside = (fit, p) => {
    const [x, y] = applySim(fit.inv, p);
    return x < 0 || x > CARD_W || y < 0 || y > CARD_H;
  };
  return outside(a, applySim(b.t, centre)) && outside(b, applySim(a.t, centre));
}

// Is a fit apart from the card read a second card, not a stray caption word elsewhere? Two cards
// of one picture show about the same size, and several of their caption words.
function likeCards(a, b) {
  const ratio = scaleOf(a) / scaleOf(b);
  return ratio > 1 / SIZE_SLACK && ratio < SIZE_SLACK && a.words.size >= 3 && b.words.size >= 3;
}
const SIZE_SLACK = 1.4; // two cards of one picture: the larger at most this much larger

// Picture units per card unit (the root of the area scale, for an affine fit too).
function scaleOf(fit) {
  if (!fit.t.m) return fit.t.scale;
  const [p, q, , r, u] = fit.t.m;
  return Math.sqrt(Math.abs(p * u - q * r));
}

module.exports = { CAPTIONS, FIELDS, PRINTED, CARD_W, CARD_H, fitLayout, candidates, cardsApart, likeCards, otherSide };
