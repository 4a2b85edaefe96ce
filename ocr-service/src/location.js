'use strict';
// Boxes as the answers give them ({ top, left, width, height } in the picture sent, whole
// pixels): around points of the picture, or around a region of the card layout carried onto the
// picture by a fit. A box never reaches past the picture: clients draw them on it, and a card at
// the picture's edge, or a region wider than its value, would put them outside.

const { applySim } = require('./geometry');
const { halfWidthOf } = require('./unread');

// The box around `points` ([x, y] in the picture sent), cut to `size` ({ width, height }) where
// that is known.
function boundingLocation(points, size) {
  const xs = points.map((p) => p[0]),
    ys = points.map((p) => p[1]);
  let left = Math.round(Math.min(...xs)),
    top = Math.round(Math.min(...ys)),
    right = Math.round(Math.max(...xs)),
    bottom = Math.round(Math.max(...ys));
  if (size) {
    left = clamp(left, 0, size.width);
    right = clamp(right, 0, size.width);
    top = clamp(top, 0, size.height);
    bottom = clamp(bottom, 0, size.height);
  }
  return { top, left, width: right - left, height: bottom - top };
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// The box around region r ({ x0, x1, y0, y1 } in card units) of a fitted card.
function regionLocation(fit, r, size) {
  const toPicture = fit.toPicture || ((p) => p);
  const corners = [
    [r.x0, r.y0],
    [r.x1, r.y0],
    [r.x1, r.y1],
    [r.x0, r.y1],
  ];
  return boundingLocation(
    corners.map((p) => toPicture(applySim(fit.t, p))),
    size,
  );
}

// A glyph's height against its detected line box's (the detector's box holds a margin around the
// ink), measured on the development cards: about 0.58 for Han characters, 0.5 for the number.
const GLYPH_OF_BOX = 0.6;

// The box around the ink of placed characters (each { c: { ch, x, y }, line: { box } }, see
// placeChars): each character its glyph's width along its line and a glyph's height across it,
// carried into the picture sent by `toPicture`.
function inkLocation(items, toPicture, size) {
  const points = [];
  for (const { c, line } of items) {
    const b = line.box;
    const glyph = GLYPH_OF_BOX * b.h;
    const along = halfWidthOf(c.ch) * glyph,
      across = glyph / 2;
    for (const [s, t] of [
      [-along, -across],
      [along, -across],
      [along, across],
      [-along, across],
    ]) {
      points.push(toPicture([c.x + b.ux * s - b.uy * t, c.y + b.uy * s + b.ux * t]));
    }
  }
  return boundingLocation(points, size);
}

// A field's box: the ink of its characters where any were read, else the region its value is
// printed in.
function fieldLocation(fit, items, region, size) {
  const withBoxes = items.filter((p) => p.line && p.line.box);
  if (withBoxes.length) return inkLocation(withBoxes, fit.toPicture || ((p) => p), size);
  return regionLocation(fit, region, size);
}

module.exports = { boundingLocation, regionLocation, inkLocation, fieldLocation };
