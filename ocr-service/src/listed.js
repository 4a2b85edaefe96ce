'use strict';
// Reading a value against a list of the names it can take (provinces, cities, districts): the
// model's own output over the characters read is scored for every listed name.

const { ctcLabelScore } = require('./recognize');

// How much less likely a reading is taken to be than a listed division's name, where the card
// prints one: a model unsure between 乌 and 岛 gives the runner-up a few percent, one that read
// a character surely gives the others far less than this.
const ODDS_UNLISTED = 0.005;

// The model's steps for items[i..i+k-1], when those are neighbouring characters of one line:
// { steps, classOf, from, to }, or null.
function stepsOf(items, i, k) {
  const first = items[i];
  const line = first && first.line;
  if (!line || !line.ctc || i + k > items.length) return null;
  const at = line.chars.indexOf(first.c);
  if (at < 0) return null;
  for (let j = 1; j < k; j++) if (items[i + j].line !== line || line.chars[at + j] !== items[i + j].c) return null;
  const next = line.chars[at + k];
  return {
    ...line.ctc,
    from: at > 0 ? line.chars[at - 1].t1 + 1 : 0,
    to: next ? next.t0 - 1 : line.ctc.steps.T - 1,
  };
}

// The listed name that the characters from items[i] on spell: { name, k (characters it takes),
// gain (its log-likelihood against the reading's) }. The reading's own name when it begins with
// one; else every name is scored against the model's output over the first k characters (a
// character dropped, added or misread), and the best wins when the model finds it at least
// ODDS_UNLISTED as likely as what it read there. Null when none does.
function listedName(items, i, names) {
  const chars = items.slice(i).map((item) => item.c.ch);
  const text = chars.join('');
  const exact = names.find((n) => text.startsWith(n));
  if (exact) return { name: exact, k: [...exact].length, gain: 0 };
  const longest = Math.max(...names.map((n) => [...n].length));
  let best = null;
  for (let k = 1; k <= longest + 1; k++) {
    const at = stepsOf(items, i, k);
    if (!at) break;
    const read = ctcLabelScore(at.steps, at.from, at.to, chars.slice(0, k), at.classOf);
    for (const n of names) {
      const label = [...n];
      if (Math.abs(label.length - k) > 1) continue;
      const gain = ctcLabelScore(at.steps, at.from, at.to, label, at.classOf) - read;
      if (!best || gain > best.gain) best = { name: n, k, gain };
    }
  }
  return best && best.gain >= Math.log(ODDS_UNLISTED) ? best : null;
}

module.exports = { listedName };
