'use strict';
// The general text operation's answer: recognised lines in reading order. When an identity card
// is in the picture, its printed lines (caption followed by value) come as one block, after the
// text around the card, so that nothing from around the card lands between its captions and
// nothing follows its last field.

const { applySim } = require('./geometry');
const { findCard, readCard, printedLines } = require('./idcard');
const { CARD_W, CARD_H, cardsApart, likeCards } = require('./layout');

// Lines (each { box, text }) top to bottom; lines that share a row left to right.
function readingOrder(lines) {
  const items = lines.map((l) => ({ l, cy: l.box.cy, h: l.box.h, x: l.box.cx - (l.box.w / 2) * l.box.ux }));
  items.sort((a, b) => a.cy - b.cy);
  const rows = [];
  for (const it of items) {
    const row = rows[rows.length - 1];
    if (row && Math.abs(it.cy - row.cy) < Math.min(it.h, row.h) * 0.5) {
      row.items.push(it);
      row.cy = row.items.reduce((s, q) => s + q.cy, 0) / row.items.length;
      row.h = Math.max(row.h, it.h);
    } else rows.push({ cy: it.cy, h: it.h, items: [it] });
  }
  return rows.flatMap((r) => r.items.sort((a, b) => a.x - b.x).map((it) => it.l));
}

function insideCard(line, fit) {
  let inside = 0;
  for (const c of line.chars) {
    const [x, y] = applySim(fit.inv, [c.x, c.y]);
    if (x > -15 && x < CARD_W + 15 && y > -15 && y < CARD_H + 15) inside++;
  }
  return inside * 2 > line.chars.length;
}

// The cards in the lines: one of each side where they lie apart (a page with both sides), in
// reading order of the cards; else the one card the lines fit best, or none.
function cardsOf(lines) {
  const front = findCard(lines, 'front');
  const back = findCard(lines, 'back');
  if (front && back && cardsApart(front, back) && likeCards(front, back)) {
    const centre = (fit) => applySim(fit.t, [CARD_W / 2, CARD_H / 2]);
    const [fc, bc] = [centre(front), centre(back)];
    // one above the other, the upper first; side by side, the left one first
    const [dx, dy] = [bc[0] - fc[0], bc[1] - fc[1]];
    const backFirst = Math.abs(dy) > Math.abs(dx) ? dy < 0 : dx < 0;
    return backFirst ? [back, front] : [front, back];
  }
  if (front && back) return [front.matches.length >= back.matches.length ? front : back];
  return front ? [front] : back ? [back] : [];
}

// The read characters behind each of the card's printed lines (caption and value), line for line
// with printedLines, for the confidence of each line.
function printedLineChars(card) {
  const { rows, fit } = card;
  const caption = (ci) => (fit.matches || []).filter((m) => m.ci === ci).map((m) => m.char);
  const field = (name) => rows[name].flatMap((rw) => rw.items.map((p) => p.c));
  if (fit.side === 'back') {
    return [caption(0), caption(1), [...caption(2), ...field('签发机关')], [...caption(3), ...field('有效期限')]];
  }
  const address = rows['住址'].map((rw) => rw.items.map((p) => p.c));
  if (!address.length) address.push([]);
  address[0] = [...caption(4), ...address[0]];
  return [
    [...caption(0), ...field('姓名')],
    [...caption(1), ...field('性别'), ...caption(2), ...field('民族')],
    [...caption(3), ...field('出生')],
    ...address,
    [...caption(5), ...field('公民身份号码')],
  ];
}

const lineItem = (l) => ({ text: l.text.trim(), chars: l.chars });

// Answers { words: [text], items: [{ text, chars }], card: side or null (the first card's) }.
// The text around the cards comes first, then each card's printed lines as a block.
function generalLines(lines) {
  const cards = cardsOf(lines);
  if (!cards.length) {
    const items = readingOrder(lines)
      .map(lineItem)
      .filter((it) => it.text);
    return { words: items.map((it) => it.text), items, card: null };
  }
  const items = readingOrder(lines.filter((l) => !cards.some((fit) => insideCard(l, fit))))
    .map(lineItem)
    .filter((it) => it.text);
  for (const fit of cards) {
    const card = readCard(lines, fit);
    const printed = printedLines(card);
    const chars = printedLineChars(card);
    items.push(...printed.map((text, i) => ({ text, chars: chars.length === printed.length ? chars[i] : [] })));
  }
  return { words: items.map((it) => it.text), items, card: cards[0].side };
}

module.exports = { generalLines, readingOrder, cardsOf };
