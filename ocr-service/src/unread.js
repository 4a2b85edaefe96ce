'use strict';
// Ink the recogniser read no character from. A glyph outside the model's character list (嬿, 赟)
// is mostly dropped: 卢嬿德 reads 卢德, every character read with confidence. What remains of it
// is a stretch of ink along the line, at least a character wide, where no read character stands.
// Such stretches are found in the line's crop (the recogniser's own input) and handed to the
// characters beside them, so that a field's or line's confidence counts each as a character read
// with probability 0.

const REC_H = 48; // rows of a line crop
// A character's ink either side of its centre, in glyph heights: a Han character is about as
// wide as it is high, digits and Latin letters about half that, a middle dot far less.
const HALF_WIDE = 0.5,
  HALF_NARROW = 0.28,
  HALF_DOT = 0.12;
// A lost glyph's ink spans this much of a glyph height at least; the centre a character is placed
// at (its strongest step) is off by a quarter of a glyph at most, so the stretch between two
// neighbours printed side by side stays narrower than this.
const LOST_SPAN = 0.6;
const LOST_INK = 0.5; // ... and this much of it is inked columns
// Blank columns inside one glyph (川, 儿) are narrower than this; the space between two letters
// or digits is wider.
const GLYPH_GAP = 0.2;
const MIN_CONTRAST = 0.3; // ink against paper, in crop units (2 = black on white)
const MIN_GLYPH = 8; // crop rows: less ink than this high is no text to judge

function halfWidthOf(ch) {
  if (/^[·•・.,:;'"\-_|]$/.test(ch)) return HALF_DOT;
  return /^[\x20-\x7e]$/.test(ch) ? HALF_NARROW : HALF_WIDE;
}

// The value below which a share q of the crop's values lie, from a histogram of its 256 levels
// (crop values are pixel / 127.5 - 1): no sort of every pixel per line.
function quantile(histogram, total, q) {
  let seen = 0;
  for (let level = 0; level < 256; level++) {
    seen += histogram[level];
    if (seen > q * total) return level / 127.5 - 1;
  }
  return 1;
}

// The stretches of unread ink in one line: [{ after, before }] with the indices of the read
// characters either side (-1 at the line's start, chars.length at its end). `crop` is the line's
// crop (see cropLine), `centres` the read characters' centres in crop columns.
function unreadStretches(crop, chars, centres) {
  const { data, width, cw } = crop;
  if (!chars.length || !cw) return [];
  // the green plane, read where it lies (no copy per line): ink is dark in every channel
  const green = data.subarray(REC_H * width, 2 * REC_H * width);
  const histogram = new Uint32Array(256);
  // the nearest level, as Math.round gives it (a crop value times 127.5 is exact, so adding a half
  // rounds nothing) but without its cost; what truncation moves up lies below level 0 and is
  // counted there either way
  for (let i = 0; i < REC_H; i++)
    for (let j = i * width, end = j + cw; j < end; j++) {
      const level = ((green[j] + 1) * 127.5 + 0.5) | 0;
      histogram[level < 0 ? 0 : level > 255 ? 255 : level]++;
    }
  const ink = quantile(histogram, REC_H * cw, 0.03),
    paper = quantile(histogram, REC_H * cw, 0.6);
  if (paper - ink < MIN_CONTRAST) return [];
  const cut = (ink + paper) / 2;
  const colInk = new Uint16Array(cw),
    rowInk = new Uint16Array(REC_H);
  for (let i = 0; i < REC_H; i++)
    for (let j = 0; j < cw; j++)
      if (green[i * width + j] < cut) {
        colInk[j]++;
        rowInk[i]++;
      }
  // the glyphs' height: the rows holding ink, the odd speck apart
  const rows = [...rowInk.keys()].filter((i) => rowInk[i] >= 2);
  if (!rows.length) return [];
  const glyph = rows[rows.length - 1] - rows[0] + 1;
  if (glyph < MIN_GLYPH) return [];
  const edge = (k, sign) => centres[k] + sign * halfWidthOf(chars[k].ch) * glyph;
  const out = [];
  for (let k = -1; k < chars.length; k++) {
    const from = Math.max(0, Math.ceil(k < 0 ? 0 : edge(k, 1)));
    const to = Math.min(cw, Math.floor(k + 1 < chars.length ? edge(k + 1, -1) : cw));
    const run = widestRun(colInk, from, to, GLYPH_GAP * glyph);
    if (run.span >= LOST_SPAN * glyph && run.inked >= LOST_INK * glyph) out.push({ after: k, before: k + 1 });
  }
  return out;
}

// The widest run of inked columns in [from, to), blank gaps up to `gap` columns bridged:
// { span (first to last column), inked (columns) }.
function widestRun(colInk, from, to, gap) {
  let best = { span: 0, inked: 0 },
    first = -1,
    last = -1,
    inked = 0;
  for (let j = from; j <= to; j++) {
    const isInk = j < to && colInk[j] >= 2;
    if (isInk && first >= 0 && j - last - 1 <= gap) {
      last = j;
      inked++;
      continue;
    }
    if (first >= 0 && last - first + 1 > best.span) best = { span: last - first + 1, inked };
    if (isInk) {
      first = last = j;
      inked = 1;
    }
  }
  return best;
}

// Marks the read characters beside each stretch of unread ink: `unread` lists the stretches
// (objects shared by both neighbours, so that each is counted once).
function markUnread(crop, chars, centres) {
  for (const stretch of unreadStretches(crop, chars, centres)) {
    for (const k of [stretch.after, stretch.before]) {
      const c = chars[k];
      if (c) (c.unread ??= []).push(stretch);
    }
  }
}

// The unread stretches beside a set of characters, each once.
function unreadBeside(chars) {
  const all = new Set();
  for (const c of chars) for (const s of c.unread ?? []) all.add(s);
  return all.size;
}

module.exports = { unreadStretches, markUnread, unreadBeside, halfWidthOf };
