'use strict';
// Placing the read characters on the card: every character carried into card units by the fit,
// one reading kept where overlapping lines read a printed character twice, and the characters
// of a field's region grouped into the rows it is printed in.

const { applySim } = require('./geometry');

const SAME_CHAR_SLACK = 16; // card units: half a character's width (characters are ~30 wide)
const ROW_GAP = 24; // card units between two printed rows of one field (rows are ~45 apart)

// Every read character with its place on the card; the caption characters of the fit are marked.
function placeChars(lines, fit) {
  const captions = new Set(fit.matches.map((m) => m.char));
  const placed = [];
  for (const line of lines) {
    for (const c of line.chars) {
      const [px, py] = applySim(fit.inv, [c.x, c.y]);
      placed.push({ c, px, py, caption: captions.has(c), line });
    }
  }
  // Two readings of the same printed character (overlapping boxes): keep the surer one. Where
  // the boxes' ends overlap, each places the character a little differently; the same character
  // read twice within half a character's width is one.
  placed.sort((a, b) => b.c.prob - a.c.prob);
  const kept = [];
  const twice = (one, other) =>
    other.line !== one.line &&
    Math.abs(other.py - one.py) < 10 &&
    Math.abs(other.px - one.px) < (other.c.ch === one.c.ch ? SAME_CHAR_SLACK : 8);
  for (const one of placed) {
    if (one.c.ch.trim() === '') continue;
    if (kept.some((other) => twice(one, other))) continue;
    kept.push(one);
  }
  return kept;
}

// Is this placed character a value's (not a caption's) inside the region?
const inRegion = (one, region) =>
  !one.caption && one.px >= region.x0 && one.px < region.x1 && one.py >= region.y0 && one.py < region.y1;

// Characters of one region grouped into printed rows, top to bottom, each left to right.
function regionRows(placed, region) {
  const inside = placed.filter((one) => inRegion(one, region));
  inside.sort((a, b) => a.py - b.py);
  const rows = [];
  for (const one of inside) {
    const last = rows[rows.length - 1];
    if (last && one.py - last.y < ROW_GAP) {
      last.items.push(one);
      last.y = last.items.reduce((sum, item) => sum + item.py, 0) / last.items.length;
    } else rows.push({ y: one.py, items: [one] });
  }
  for (const row of rows) row.items.sort((a, b) => a.px - b.px);
  return rows;
}

const rowText = (row) => row.items.map((item) => item.c.ch).join('');

// The number's characters as the one row they are printed in, left to right along the card.
function numberRows(items) {
  if (items.size === 0) return [];
  const sorted = [...items].sort((a, b) => a.px - b.px);
  return [{ y: sorted.reduce((sum, item) => sum + item.py, 0) / sorted.length, items: sorted }];
}

// The identity number's characters. It is printed as one run of 18 on one line: where the fit
// of a tilted card lets part of that line fall outside the number's region (its far end beyond
// the card's edge, or up into the address), the digits of the line still belong to the number.
// The line is the one most of the region's characters come from.
function idNumberItems(placed, region) {
  const items = placed.filter((one) => inRegion(one, region));
  if (items.length === 0 || items.length >= ID_LENGTH) return items;
  const count = new Map();
  for (const item of items) count.set(item.line, (count.get(item.line) || 0) + 1);
  const line = [...count.entries()].sort((a, b) => b[1] - a[1])[0][0];
  const more = placed.filter(
    (one) => one.line === line && !one.caption && !items.includes(one) && /^[0-9Xx]$/.test(one.c.ch),
  );
  if (items.length + more.length > ID_LENGTH) return items;
  return items.concat(more);
}
const ID_LENGTH = 18;

module.exports = { placeChars, inRegion, regionRows, rowText, numberRows, idNumberItems };
