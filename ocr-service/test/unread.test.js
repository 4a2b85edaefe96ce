'use strict';
// Ink the recogniser read no character from: line crops drawn as the recogniser sees them (48 rows,
// paper light, ink dark), the read characters placed at their centres.
const test = require('node:test');
const assert = require('node:assert/strict');
const { unreadStretches } = require('../src/unread');
const { probabilityOf } = require('../src/answers');

// A crop `width` columns wide with glyphs [centre, width] 28 rows high; each glyph has a blank
// column down its middle (a stroke gap, as in 川).
function crop(width, glyphs, { paper = 0.8, ink = -0.8 } = {}) {
  const data = new Float32Array(3 * 48 * width).fill(paper);
  for (const [centre, w] of glyphs)
    for (let j = Math.round(centre - w / 2); j < Math.round(centre + w / 2); j++) {
      if (j === Math.round(centre)) continue;
      for (let i = 10; i < 38; i++) for (let ch = 0; ch < 3; ch++) data[ch * 48 * width + i * width + j] = ink;
    }
  return { data, width, cw: width };
}
const han = (centre) => [centre, 26];
const digit = (centre) => [centre, 14];
const chars = (text) => [...text].map((ch) => ({ ch }));

test('unread ink: a dropped glyph between or after read ones is found; spacing and near misses are not', () => {
  const cases = [
    // [why, glyphs drawn, characters read, their centres, stretches expected]
    ['all read', [han(20), han(50), han(80)], '卢嬿德', [20, 50, 80], []],
    ['the middle one dropped', [han(20), han(50), han(80)], '卢德', [20, 80], [[0, 1]]],
    ['the last one dropped', [han(20), han(50), han(80)], '孟佳', [20, 50], [[1, 2]]],
    ['the first one dropped (after the caption)', [han(20), han(80), han(110)], '姓丽', [80, 110], [[-1, 0]]],
    ['a wide blank between values (性别男  民族汉)', [han(20), han(120)], '男民', [20, 120], []],
    // letter-spaced digits whose read centres stray by a quarter of a glyph
    ['digits, centres off', [digit(12), digit(36), digit(60), digit(84)], '1234', [12, 43, 53, 84], []],
    ['centres off by a quarter glyph', [han(20), han(50), han(80)], '一二三', [20, 57, 80], []],
  ];
  for (const [why, glyphs, text, centres, expected] of cases) {
    const found = unreadStretches(crop(140, glyphs), chars(text), centres);
    assert.deepEqual(
      found.map((s) => [s.after, s.before]),
      expected,
      why,
    );
  }
  const faint = crop(100, [han(20), han(50), han(80)], { paper: 0.8, ink: 0.6 });
  assert.deepEqual(unreadStretches(faint, chars('卢德'), [20, 80]), [], 'no contrast: nothing judged');
});

test('a stretch of unread ink counts once as a character read with probability 0', () => {
  const stretch = { after: 0, before: 1 };
  const a = { prob: 0.99, unread: [stretch] },
    b = { prob: 0.97, unread: [stretch] };
  assert.deepEqual(probabilityOf([a, b]), probabilityOf([{ prob: 0.99 }, { prob: 0.97 }, { prob: 0 }]));
  assert.equal(probabilityOf([a]).min, 0, 'the field holding one neighbour');
  assert.equal(probabilityOf([{ prob: 0.99 }, { prob: 0.97 }]).min, 0.97);
});
