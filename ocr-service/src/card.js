'use strict';
// Finding the card in a photo and flattening it: the card's four edges as a quadrilateral, and
// the perspective warp that maps it onto the card's own rectangle (85.6 x 54 mm). Reading the
// flattened card, the printed layout fits with scale and shift alone and the desk around it is
// cut away. Also the plain turns of a picture by quarter turns, as the same kind of mapping.
// One file though long: the edge search, the quadrilateral it yields and the warp share their
// geometry and their thresholds, which were tuned together and read best side by side.

const { withMats } = require('./cv');
// 3 x 3 matrices as arrays of 9, row by row; points [x, y]
const { invert3, multiply3, mapPoint, boxCorners } = require('./geometry');

const CARD_RATIO = 85.6 / 54; // ISO/IEC 7810 ID-1, the format of the resident identity card
const FIND_SIDE = 640; // the long side of the picture the edges are looked for in
const CLOSING_SIZES = [3, 7]; // pixels at FIND_SIDE: gaps up to about 2 and 6 pixels close
const MARGIN = 0.02; // of the card width, kept around the flattened card
// Pixels of a card's width in the picture at the least for it to be read: its smallest print, a
// thirtieth of its width, is some 8 pixels high there. Outlines smaller than a card of this size
// (or than 6% of the picture, where that is less) are passed over.
const READABLE_SIDE = 240;

const IDENTITY = [1, 0, 0, 0, 1, 0, 0, 0, 1];

const dist = (p, q) => Math.hypot(p[0] - q[0], p[1] - q[1]);

// The area of a polygon, positive when its corners run clockwise on screen (y downwards).
const signedArea = (q) =>
  q.reduce((s, p, i) => {
    const n = q[(i + 1) % q.length];
    return s + p[0] * n[1] - n[0] * p[1];
  }, 0) / 2;

function insideConvex(quad, [x, y]) {
  let sign = 0;
  for (let i = 0; i < 4; i++) {
    const [x0, y0] = quad[i],
      [x1, y1] = quad[(i + 1) % 4];
    const c = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    if (c !== 0) {
      if (sign === 0) sign = Math.sign(c);
      else if (Math.sign(c) !== sign) return false;
    }
  }
  return true;
}

// Corner angles of a quadrilateral, in degrees.
function cornerAngles(q) {
  return q.map((p, i) => {
    const a = q[(i + 3) % 4],
      b = q[(i + 1) % 4];
    const v1 = [a[0] - p[0], a[1] - p[1]],
      v2 = [b[0] - p[0], b[1] - p[1]];
    const cos = (v1[0] * v2[0] + v1[1] * v2[1]) / (Math.hypot(...v1) * Math.hypot(...v2));
    return (Math.acos(Math.max(-1, Math.min(1, cos))) * 180) / Math.PI;
  });
}

// Could this quadrilateral be a card seen by a camera held within ~30 degrees of straight above?
// Its sides then keep roughly the card's proportions and its corners stay near right angles.
function cardLike(q) {
  const long = (dist(q[0], q[1]) + dist(q[2], q[3])) / 2;
  const short = (dist(q[1], q[2]) + dist(q[3], q[0])) / 2;
  const ratio = Math.max(long, short) / Math.max(1, Math.min(long, short));
  if (ratio < CARD_RATIO * 0.8 || ratio > CARD_RATIO * 1.25) return false;
  return cornerAngles(q).every((a) => a > 60 && a < 120);
}

// Clockwise on screen (y downwards), starting at a corner whose next side is a long one; of the
// two long sides, the upper one (or, for an upright-standing card, the left one) comes first.
function orderCorners(q) {
  if (signedArea(q) < 0) q = [q[0], q[3], q[2], q[1]];
  if (dist(q[0], q[1]) + dist(q[2], q[3]) < dist(q[1], q[2]) + dist(q[3], q[0])) q = [q[1], q[2], q[3], q[0]];
  const mid = (a, b) => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
  const m01 = mid(q[0], q[1]),
    m23 = mid(q[2], q[3]);
  const horizontal = Math.abs(m01[1] - m23[1]) >= Math.abs(m01[0] - m23[0]);
  const firstIsBetter = horizontal ? m01[1] <= m23[1] : m01[0] <= m23[0];
  return firstIsBetter ? q : [q[2], q[3], q[0], q[1]];
}

function matFromPicture(cv, img, track) {
  const m = track(new cv.Mat(img.height, img.width, cv.CV_8UC3));
  m.data.set(img.data.subarray(0, img.width * img.height * 3));
  return m;
}

// The straight line through points, by total least squares: { p: a point, d: unit direction }.
function fitLine(pts) {
  let mx = 0,
    my = 0;
  for (const [x, y] of pts) {
    mx += x;
    my += y;
  }
  mx /= pts.length;
  my /= pts.length;
  let sxx = 0,
    sxy = 0,
    syy = 0;
  for (const [x, y] of pts) {
    sxx += (x - mx) ** 2;
    sxy += (x - mx) * (y - my);
    syy += (y - my) ** 2;
  }
  const angle = Math.atan2(2 * sxy, sxx - syy) / 2;
  return { p: [mx, my], d: [Math.cos(angle), Math.sin(angle)] };
}

function intersect(a, b) {
  const det = a.d[0] * b.d[1] - a.d[1] * b.d[0];
  if (Math.abs(det) < 1e-6) return null;
  const t = ((b.p[0] - a.p[0]) * b.d[1] - (b.p[1] - a.p[1]) * b.d[0]) / det;
  return [a.p[0] + t * a.d[0], a.p[1] + t * a.d[1]];
}

// Corners of a rough outline made exact: a line is fitted to the edge points along the middle of
// each side (a card's corners are rounded, so the outline's own corners sit inside the card's),
// and neighbouring lines meet at the corners. A side with too few points keeps its rough corners.
function refineCorners(rough, flat) {
  const lines = rough.map((a, j) => {
    const b = rough[(j + 1) % 4];
    const dx = b[0] - a[0],
      dy = b[1] - a[1],
      len = Math.hypot(dx, dy);
    const pts = [];
    for (let i = 0; i < flat.length; i += 2) {
      const px = flat[i] - a[0],
        py = flat[i + 1] - a[1];
      const t = (px * dx + py * dy) / (len * len);
      const off = Math.abs(px * dy - py * dx) / len;
      if (t > 0.15 && t < 0.85 && off < 3) pts.push([flat[i], flat[i + 1]]);
    }
    return pts.length >= Math.max(8, len * 0.2) ? fitLine(pts) : null;
  });
  return rough.map((corner, j) => {
    const before = lines[(j + 3) % 4],
      after = lines[j];
    const p = before && after ? intersect(before, after) : null;
    // a meeting point far from the rough corner means a side was fitted to something else
    return p && Math.hypot(p[0] - corner[0], p[1] - corner[1]) < 12 ? p : corner;
  });
}

// A convex quadrilateral with every side moved outwards by d.
function growQuad(q, d) {
  if (d === 0) return q;
  const c = [q.reduce((s, p) => s + p[0], 0) / 4, q.reduce((s, p) => s + p[1], 0) / 4];
  const sides = q.map((a, i) => {
    const b = q[(i + 1) % 4];
    const len = Math.hypot(b[0] - a[0], b[1] - a[1]) || 1;
    let n = [(b[1] - a[1]) / len, -(b[0] - a[0]) / len];
    if (n[0] * (a[0] - c[0]) + n[1] * (a[1] - c[1]) < 0) n = [-n[0], -n[1]];
    return { p: [a[0] + n[0] * d, a[1] + n[1] * d], d: [(b[0] - a[0]) / len, (b[1] - a[1]) / len] };
  });
  return q.map((p, i) => intersect(sides[(i + 3) % 4], sides[i]) ?? p);
}

// The grey picture made width x height, smaller. Bilinear sampling reads every pixel of a picture
// shrunk by up to a half; shrunk further it skips pixels, and fine texture (a cloth's weave, a
// screen's pixels) could alias into edges of its own. So a picture more than twice the size is
// first halved by averaging 2 x 2 blocks, an odd last row or column dropped (under a pixel of the
// picture where points are carried back). Both are OpenCV's fast paths: its general area average
// took three quarters of the edge search.
function shrunk(cv, grey, width, height, track) {
  let from = grey;
  while (from.cols >= 2 * width && from.rows >= 2 * height) {
    const even = track(from.roi(new cv.Rect(0, 0, from.cols & ~1, from.rows & ~1)));
    const half = track(new cv.Mat());
    cv.resize(even, half, new cv.Size(even.cols / 2, even.rows / 2), 0, 0, cv.INTER_AREA);
    from = half;
  }
  const small = track(new cv.Mat());
  cv.resize(from, small, new cv.Size(width, height), 0, 0, cv.INTER_LINEAR);
  return small;
}

// The picture's strong edges, found at FIND_SIDE: { edges, k } with k the scale from the picture.
function edgeMap(cv, img, track) {
  const rgb = matFromPicture(cv, img, track);
  const grey = track(new cv.Mat());
  cv.cvtColor(rgb, grey, cv.COLOR_RGB2GRAY);
  const k = Math.min(1, FIND_SIDE / Math.max(img.width, img.height));
  const small = shrunk(cv, grey, Math.round(img.width * k), Math.round(img.height * k), track);
  cv.GaussianBlur(small, small, new cv.Size(5, 5), 0);
  const edges = track(new cv.Mat());
  // A card's edge is a step of the card's whole brightness against what it lies on, kept even
  // where a light card lies on white paper. Weaker edges (wood grain, a cloth's weave, the
  // border of a sheet half under the card) only join the card's outline to the desk: thresholds
  // low enough to keep them lost cards on pictures drawn otherwise than those they were set on,
  // and found none more there.
  cv.Canny(small, edges, 50, 150);
  return { edges, k };
}

// The four-cornered outlines of an edge map thickened by size pixels, in its coordinates.
function outlineQuads(cv, edges, size, k, track) {
  const thick = track(new cv.Mat());
  cv.dilate(edges, thick, track(cv.Mat.ones(size, size, cv.CV_8U)));
  const contours = track(new cv.MatVector());
  const hierarchy = track(new cv.Mat());
  cv.findContours(thick, contours, hierarchy, cv.RETR_LIST, cv.CHAIN_APPROX_NONE);
  const minArea = Math.min(0.06 * edges.rows * edges.cols, (READABLE_SIDE * k) ** 2 / CARD_RATIO);
  const quads = [];
  for (let i = 0; i < contours.size(); i++) {
    const c = track(contours.get(i));
    // an edge broken somewhere (a shadow, a glare) is an open curve: its hull still outlines it
    if (c.rows < 4) continue;
    // A traced outline steps from pixel to neighbouring pixel, at most √2 a step, so n points
    // enclose no more than a circle of that perimeter does, n² / 2π: the many short outlines
    // (print, texture) are passed over before their hulls are made.
    if ((c.rows * c.rows) / (2 * Math.PI) < minArea) continue;
    const hull = track(new cv.Mat());
    cv.convexHull(c, hull, false, true);
    const area = cv.contourArea(hull);
    if (area < minArea || area > 0.985 * edges.rows * edges.cols) continue;
    // the card's rounded corners, or something lying against its edge, need a coarser outline
    for (const eps of [0.02, 0.035, 0.05]) {
      const approx = track(new cv.Mat());
      cv.approxPolyDP(hull, approx, eps * cv.arcLength(hull, true), true);
      if (approx.rows < 4) break;
      if (approx.rows > 4) continue;
      const rough = [];
      for (let j = 0; j < 4; j++) rough.push([approx.data32S[j * 2], approx.data32S[j * 2 + 1]]);
      quads.push(refineCorners(rough, c.data32S));
      break;
    }
  }
  return quads;
}

const angleOf = (p, q) => Math.atan2(q[1] - p[1], q[0] - p[0]);

// A text box that holds a line of print, as its direction and length: { a, w }, or null for a box
// no longer than it is high. A detection box's width is its side nearest to horizontal, so in a
// picture turned by a quarter the lines run along their boxes' heights.
function lineOf(b) {
  if (b.w > 2 * b.h) return { a: Math.atan2(b.uy, b.ux), w: b.w };
  if (b.h > 2 * b.w) return { a: Math.atan2(b.ux, -b.uy), w: b.h };
  return null;
}
// the difference of two line directions (no sense of direction), in degrees, 0 to 90
function lineAngle(a, b) {
  let d = Math.abs(a - b) % Math.PI;
  if (d > Math.PI / 2) d = Math.PI - d;
  return (d * 180) / Math.PI;
}

// The card's printed lines run along its long sides. Where the outline's long sides leave the
// direction of the text inside it, the outline is not the card's edge (something lying against
// the card, or its shadow, bent it).
function followsText(o, inside) {
  const text = textDirection(inside);
  if (text === null) return false;
  // Lines parallel on the card meet, in a photo, at one vanishing point: the printed lines'
  // directions lie between those of the card's upper and lower edges, which a tilted camera turns
  // apart (by more the steeper the tilt and the nearer the card).
  const top = angleOf(o[0], o[1]),
    bottom = angleOf(o[3], o[2]);
  const spread = lineAngle(top, bottom);
  if (spread > EDGE_SPREAD) return false;
  return lineAngle(top, text) + lineAngle(text, bottom) < spread + 2 * TEXT_SLACK;
}
// degrees a line's direction may lie outside its edges' (a detection box's direction is known to
// a few degrees)
const TEXT_SLACK = 6;
// degrees between the upper and lower edges at most: a card filling most of a phone camera's
// frame, photographed 40 degrees off straight above, shows its edges some 25 degrees apart
const EDGE_SPREAD = 25;

// The direction of most of the text in these boxes, by length (radians, as lineOf gives it), or
// null for fewer than two lines.
function textDirection(boxes) {
  const dirs = boxes
    .map(lineOf)
    .filter(Boolean)
    .sort((x, y) => x.a - y.a);
  if (dirs.length < 2) return null;
  const half = dirs.reduce((sum, d) => sum + d.w, 0) / 2;
  let acc = 0;
  for (const d of dirs) {
    acc += d.w;
    if (acc >= half) return d.a;
  }
  return dirs[dirs.length - 1].a;
}

// Where no outline was found, the slant by which the picture's text runs steeply, in radians
// (-π/2 to π/2), or null where it runs about level or up and down (see turnedFar in the engine:
// the detector merges or breaks lines that slant DETECT_SLANT degrees or more). Most of the text,
// by length, must run within TEXT_SLACK of that slant: print running every way is no card's.
function steepSlant(boxes, least) {
  let a = textDirection(boxes);
  if (a === null) return null;
  a = Math.atan2(Math.sin(2 * a), Math.cos(2 * a)) / 2; // a line has no sense of direction
  const deg = Math.abs((a * 180) / Math.PI);
  if (deg < least || deg > 90 - least) return null;
  let lines = 0,
    along = 0,
    all = 0;
  for (const l of boxes.map(lineOf).filter(Boolean)) {
    lines++;
    all += l.w;
    if (lineAngle(l.a, a) <= TEXT_SLACK) along += l.w;
  }
  return lines >= 3 && along >= LEVEL_SHARE * all ? a : null;
}

// The cards' corners in the picture (each ordered as orderCorners does), the likeliest card first;
// a second, apart from the first, where the picture shows two (both sides of a card photographed
// side by side). The edges are thickened before their outlines are traced, so that an edge
// broken for a pixel or two still closes around the card; where something as light as the card
// touches it (a sheet of paper, a mug's rim) the card's edge is missing for longer: where the thin
// closing outlines no card, a thicker one bridges that, its outlines moved back out by what the
// thickening took from them.
function findCardQuads(cv, img, boxes) {
  return withMats((track) => {
    const { edges, k } = edgeMap(cv, img, track);
    for (const size of CLOSING_SIZES) {
      const grow = (size - CLOSING_SIZES[0]) / 2;
      const quads = outlineQuads(cv, edges, size, k, track).map((q) =>
        growQuad(q, grow).map(([x, y]) => [x / k, y / k]),
      );
      const cards = cardsAmong(quads, boxes);
      if (cards.length) return cards;
    }
    return [];
  });
}

// Of the card-shaped outlines whose long sides follow the text inside them, the one holding most
// of the text the detector found wins (a sheet of paper or a screen beside the card has the
// wrong proportions or less text); it must hold some. An outline around the card (a sheet it
// lies on, a screen showing a photo of it) holds the card's text and more: where a smaller
// outline inside the winner holds as many printed lines as a card has, that is the card. The
// best outline apart from it that holds as many lines is a second card.
function cardsAmong(quads, boxes) {
  const found = [];
  for (const q of quads) {
    const o = orderCorners(q);
    if (!cardLike(o)) continue;
    const within = boxes.filter((b) => insideConvex(o, [b.cx, b.cy]));
    if (!followsText(o, within)) continue;
    if (within.length < 3) continue;
    const area = Math.abs(signedArea(o));
    const lines = within.filter(lineOf).length;
    found.push({ q: o, inside: within.length, lines, area });
  }
  // equal text: the tighter outline (the card's edge rather than its shadow's)
  const better = (a, b) => !b || a.inside > b.inside || (a.inside === b.inside && a.area < b.area);
  let best = null;
  for (const f of found) if (better(f, best)) best = f;
  if (!best) return [];
  for (let inner = best; inner;) {
    inner = null;
    for (const f of found) {
      if (
        f.area < NESTED_AREA * best.area &&
        f.lines >= CARD_LINES &&
        f.q.every((p) => insideConvex(best.q, p)) &&
        better(f, inner)
      )
        inner = f;
    }
    if (inner) best = inner;
  }
  let second = null;
  for (const f of found) if (f.lines >= CARD_LINES && apart(f.q, best.q) && better(f, second)) second = f;
  return second ? [best.q, second.q] : [best.q];
}

// Do two outlines lie apart, neither holding a corner of the other?
function apart(a, b) {
  return !a.some((p) => insideConvex(b, p)) && !b.some((p) => insideConvex(a, p));
}
const NESTED_AREA = 0.8; // an outline this much smaller is another thing than its container
const CARD_LINES = 4; // printed lines on either side of the card, at the fewest

// On a card flattened from its true outline every printed line runs level. An outline with a
// corner in the wrong place (a shadow, something lying against the card) leaves the lines near
// that corner slanting. Lines count by their length: the direction of a short box (a caption of
// four characters) is known to a few degrees only. A box's direction is known to about a pixel
// over its length in the picture's own pixels: boxes detected on a card `enlarged` that many times
// from the picture (a small card detected again) lean that many times more, and may.
function linesLevel(boxes, enlarged = 1) {
  const lines = boxes
    .filter((b) => b.w > 2 * b.h)
    .map((b) => ({ slant: Math.abs((Math.atan2(b.uy, b.ux) * 180) / Math.PI), w: b.w }));
  if (lines.length < 3) return false;
  lines.sort((a, b) => a.slant - b.slant);
  const total = lines.reduce((s, l) => s + l.w, 0);
  let acc = 0;
  for (const l of lines) {
    acc += l.w;
    if (acc >= LEVEL_SHARE * total) return l.slant < LEVEL_SLACK * Math.max(1, enlarged);
  }
  return false;
}
const LEVEL_SHARE = 0.8; // of the lines' length
const LEVEL_SLACK = 2.5; // degrees: detection boxes of level text lean by a degree or so

// A picture seen through a mapping: `width` x `height`, its point p being `source`'s point
// mapPoint(toSource, p) (both in continuous coordinates, pixel (i, j) covering i..i+1, j..j+1). Line
// cuts sample the source through it (see cropLine), so a flattened or turned card is never drawn
// pixel by pixel: each of its lines is resampled once, from the picture sent, instead of twice.
function mappedPicture(source, toSource, width, height) {
  if (source.source) return mappedPicture(source.source, multiply3(source.toSource, toSource), width, height);
  return { width, height, source, toSource };
}

// The pixels of a picture, drawn where it is a mapped one (the detector reads pixels).
function pixelsOf(cv, img) {
  if (!img.source) return img;
  // warpPerspective maps pixel indices; toSource maps continuous points, half a pixel apart
  const m = multiply3(multiply3(shift(-0.5), img.toSource), shift(0.5));
  return withMats((track) => {
    const src = matFromPicture(cv, img.source, track);
    const mm = track(cv.matFromArray(3, 3, cv.CV_64F, m));
    const dst = track(new cv.Mat());
    const flags = cv.INTER_LINEAR + cv.WARP_INVERSE_MAP;
    const size = new cv.Size(img.width, img.height);
    cv.warpPerspective(src, dst, mm, size, flags, cv.BORDER_REPLICATE, new cv.Scalar());
    return { width: img.width, height: img.height, data: new Uint8Array(dst.data) };
  });
}
const shift = (d) => [1, 0, d, 0, 1, d, 0, 0, 1];

// The card flattened: { img, m, scale } with m mapping picture points to the flattened card's, img
// the card as a mapped picture (see mappedPicture), scale its pixels per picture pixel along the
// card. The card keeps about the resolution it has in the picture, within what reading needs.
function flattenCard(cv, img, quad) {
  const long = (dist(quad[0], quad[1]) + dist(quad[2], quad[3])) / 2;
  // About the card's size in the picture, 720 to 960 units across. Its lines are cut from the
  // picture itself through the mapping, whatever this size. The size is what the detector reads
  // where the card is detected again (a card that stood on its side): a card smaller than 720 in
  // the picture is enlarged toward the detector's own 640, at which it finds small print better.
  const cardW = Math.round(Math.max(720, Math.min(960, long)));
  const cardH = Math.round(cardW / CARD_RATIO);
  const mx = cardW * MARGIN;
  const width = Math.round(cardW + 2 * mx),
    height = Math.round(cardH + 2 * mx);
  const dst = [
    [mx, mx],
    [mx + cardW, mx],
    [mx + cardW, mx + cardH],
    [mx, mx + cardH],
  ];
  const m = withMats((track) => {
    const s = track(cv.matFromArray(4, 1, cv.CV_32FC2, quad.flat()));
    const d = track(cv.matFromArray(4, 1, cv.CV_32FC2, dst.flat()));
    const h = track(cv.getPerspectiveTransform(s, d));
    return Array.from(h.data64F);
  });
  // the card's corners are taken as pixel positions: the card's pixel (i, j) is the picture's
  // pixel at m's inverse of (i, j)
  const toSource = multiply3(multiply3(shift(0.5), invert3(m)), shift(-0.5));
  return { img: mappedPicture(img, toSource, width, height), m, scale: cardW / long };
}

// The picture turned clockwise by `quarters` quarter turns: { img, m } as flattenCard answers, img
// a mapped picture.
function turnPicture(cv, img, quarters) {
  const q = ((quarters % 4) + 4) % 4;
  const W = img.width,
    H = img.height;
  const ms = [IDENTITY, [0, -1, H, 1, 0, 0, 0, 0, 1], [-1, 0, W, 0, -1, H, 0, 0, 1], [0, 1, 0, -1, 0, W, 0, 0, 1]];
  if (q === 0) return { img, m: IDENTITY };
  // pixel centres: a turn maps pixel (x, y) to (H - 1 - y, x) etc.; in continuous coordinates
  // (pixel edges) that is H - y, which is what the matrices say
  const [w, h] = q % 2 ? [H, W] : [W, H];
  return { img: mappedPicture(img, invert3(ms[q]), w, h), m: ms[q] };
}

// The picture turned by `angle` radians (clockwise on screen for a positive angle), and of it the
// part around the text of `boxes`, enlarged where its longer side is under `least`: { img, m } as
// turnPicture answers. A card's print spans about two thirds of it each way, so the text's extent
// grown by half of it each way holds the card; the rest of a turned picture, desk and empty
// corners, would only shrink the card in the detector's input.
function levelPicture(img, angle, boxes, least = 0) {
  const turn = [Math.cos(angle), -Math.sin(angle), 0, Math.sin(angle), Math.cos(angle), 0, 0, 0, 1];
  const edges = [
    [0, 0],
    [img.width, 0],
    [img.width, img.height],
    [0, img.height],
  ].map((p) => mapPoint(turn, p));
  const text = boxes.flatMap(boxCorners).map((p) => mapPoint(turn, p));
  const span = (pts, k) => [Math.min(...pts.map((p) => p[k])), Math.max(...pts.map((p) => p[k]))];
  const [x0, x1, y0, y1] = [0, 1].flatMap((k) => {
    const [lo, hi] = span(text, k),
      [min, max] = span(edges, k),
      grow = (hi - lo) * TEXT_TO_CARD;
    return [Math.max(min, lo - grow), Math.min(max, hi + grow)];
  });
  const w = Math.round(x1 - x0),
    h = Math.round(y1 - y0);
  const s = Math.max(1, least / Math.max(w, h));
  const m = multiply3([s, 0, -s * x0, 0, s, -s * y0, 0, 0, 1], turn);
  return { img: mappedPicture(img, invert3(m), Math.round(w * s), Math.round(h * s)), m };
}
const TEXT_TO_CARD = 0.5;

// The vendor's direction of a picture whose content had to be mapped by m to stand upright:
// 0 upright, 1 turned 90 degrees counter-clockwise, 2 turned 180, 3 turned 90 clockwise.
function directionOf(m) {
  const inv = invert3(m);
  const a = mapPoint(inv, [0, 0]),
    b = mapPoint(inv, [100, 0]);
  const angle = (Math.atan2(b[1] - a[1], b[0] - a[0]) * 180) / Math.PI; // the card's x axis on screen
  if (angle > -45 && angle <= 45) return 0;
  if (angle > -135 && angle <= -45) return 1; // points up: the content turned counter-clockwise
  if (angle > 45 && angle <= 135) return 3;
  return 2;
}

module.exports = {
  findCardQuads,
  flattenCard,
  pixelsOf,
  linesLevel,
  turnPicture,
  levelPicture,
  steepSlant,
  directionOf,
  orderCorners,
  cardLike,
  mapPoint,
  invert3,
  multiply3,
  IDENTITY,
  CARD_RATIO,
};
