'use strict';
// Resident identity numbers (GB 11643): the ISO 7064 MOD 11-2 check character, the birth date
// and sex they carry, and the repair of an uncertain reading with the check as the judge.

const WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2];
const CHECK = '10X98765432';
const PROVINCES = new Set([
  11, 12, 13, 14, 15, 21, 22, 23, 31, 32, 33, 34, 35, 36, 37, 41, 42, 43, 44, 45, 46, 50, 51, 52, 53, 54, 61, 62, 63,
  64, 65, 71, 81, 82, 83, 91,
]);

function checkChar(first17) {
  let s = 0;
  for (let i = 0; i < 17; i++) s += (first17.charCodeAt(i) - 48) * WEIGHTS[i];
  return CHECK[s % 11];
}

function validDate(y, m, d, now = new Date()) {
  if (y < 1880 || m < 1 || m > 12 || d < 1) return false;
  const dim = new Date(Date.UTC(y, m, 0)).getUTCDate();
  if (d > dim) return false;
  return Date.UTC(y, m - 1, d) <= now.getTime();
}

// The yyyymmdd birth date inside an 18-character number (no validation).
function birthOf(id) {
  return id.slice(6, 14);
}
// 男 for an odd 17th digit, 女 for an even one.
function sexOf(id) {
  return (id.charCodeAt(16) - 48) % 2 === 1 ? '男' : '女';
}

// True when the number has 17 digits and the right check character, a known province and a
// real birth date not in the future.
function isValidId(id, now) {
  if (!/^\d{17}[\dX]$/.test(id)) return false;
  if (checkChar(id.slice(0, 17)) !== id[17]) return false;
  if (!PROVINCES.has(Number(id.slice(0, 2)))) return false;
  return validDate(Number(id.slice(6, 10)), Number(id.slice(10, 12)), Number(id.slice(12, 14)), now);
}

function normChar(ch) {
  if (ch === 'x' || ch === '×' || ch === 'Ｘ' || ch === 'χ') return 'X';
  if (ch >= '０' && ch <= '９') return String.fromCharCode(ch.charCodeAt(0) - 0xfee0);
  if (ch === 'O' || ch === 'o' || ch === 'D') return '0';
  if (ch === 'l' || ch === 'I' || ch === '|') return '1';
  return ch;
}

const LOG_FLOOR = Math.log(1e-4);

// positions: [{ ch, prob, top: [[ch, prob], ...] }] as read. Returns { id, repaired, valid }.
// A reading that passes the check is kept. Otherwise the most probable reading that passes is
// searched among the runner-up characters (one or two changed places), then among readings with
// one character added (a doubled digit merged by the decoder) or one dropped. `birth`, the birth
// date printed on the card (yyyymmdd), settles a character lost or added where one reading alone
// gives it back.
function repairId(positions, now, { birth } = {}) {
  const chars = positions
    .map((p) => ({
      ch: normChar(p.ch),
      prob: p.prob ?? 1,
      span: p.span ?? 1,
      s: p.s,
      alts: (p.top || []).map(([c, v]) => [normChar(c), v]).filter(([c]) => /[\dX]/.test(c)),
    }))
    .filter((p) => /[\dX]/.test(p.ch));
  const read = chars.map((c) => c.ch).join('');
  if (isValidId(read, now)) return { id: read, repaired: false, valid: true };
  const lp = (v) => Math.max(LOG_FLOOR, Math.log(Math.max(v, 1e-12)));
  let best = null;
  let second = -Infinity; // score of the best different reading, to tell a clear winner
  // passing readings that give back the birth date printed beside the number (its 7th to 14th
  // characters)
  const printed = new Set();
  const consider = (id, score) => {
    if (!isValidId(id, now)) return;
    if (birthOf(id) === birth) printed.add(id);
    if (best && id === best.id) {
      best.score = Math.max(best.score, score);
      return;
    }
    if (!best || score > best.score) {
      if (best) second = Math.max(second, best.score);
      best = { id, score };
    } else second = Math.max(second, score);
  };
  if (chars.length === 18) {
    const base = chars.reduce((s, c) => s + lp(c.prob), 0);
    const options = chars.map((c, i) =>
      c.alts
        .filter(([a]) => a !== c.ch && (a !== 'X' || i === 17))
        .map(([a, v]) => ({ i, a, delta: lp(v) - lp(c.prob) })),
    );
    const flat = options.flat();
    const arr = chars.map((c) => c.ch);
    for (const o of flat) {
      const s = arr.slice();
      s[o.i] = o.a;
      consider(s.join(''), base + o.delta);
    }
    if (!best) {
      for (let x = 0; x < flat.length; x++) {
        for (let y = x + 1; y < flat.length; y++) {
          if (flat[x].i === flat[y].i) continue;
          const s = arr.slice();
          s[flat[x].i] = flat[x].a;
          s[flat[y].i] = flat[y].a;
          consider(s.join(''), base + flat[x].delta + flat[y].delta);
        }
      }
    }
    // A last character misread as something else entirely: the check decides it.
    if (!best) {
      const first = read.slice(0, 17);
      if (/^\d{17}$/.test(first)) consider(first + checkChar(first), base - 20);
    }
  } else if (chars.length === 17) {
    // One character lost. The decoder merges a doubled digit into one wide character; a digit it
    // missed leaves a wide gap. Prefer insertions that explain such a width or gap.
    const spans = chars.map((c) => c.span);
    const xs = chars.map((c, i) => c.s ?? i);
    const med = (a) => {
      const b = a.slice().sort((u, v) => u - v);
      return b[b.length >> 1] || 1;
    };
    const mSpan = med(spans);
    const gaps = xs.slice(1).map((x, i) => x - xs[i]);
    const mGap = med(gaps);
    for (let i = 0; i <= 17; i++) {
      for (const d of '0123456789X') {
        if (d === 'X' && i !== 17) continue;
        const id = read.slice(0, i) + d + read.slice(i);
        let score = -10;
        if (i > 0 && read[i - 1] === d) score = Math.max(score, spans[i - 1] / mSpan - 1);
        if (i < 17 && read[i] === d) score = Math.max(score, spans[i] / mSpan - 1);
        if (i > 0 && i < 17) score = Math.max(score, gaps[i - 1] / mGap - 2);
        consider(id, score);
      }
    }
  } else if (chars.length === 19) {
    for (let i = 0; i < 19; i++) {
      consider(read.slice(0, i) + read.slice(i + 1), lp(1 - chars[i].prob));
    }
  }
  // A character added or dropped that only one reading gives back with the printed birth date is
  // that reading (where two do, as for a digit lost after the date, the date does not decide).
  if (chars.length !== 18 && printed.size === 1) return { id: [...printed][0], repaired: true, valid: true };
  // An added or dropped character is only trusted when one reading clearly explains it best.
  if (best && chars.length === 17 && best.score < 0.3) best = null; // no wide character or gap
  if (best && chars.length !== 18 && best.score - second < 0.5) best = null;
  if (best) return { id: best.id, repaired: true, valid: true };
  return { id: read, repaired: false, valid: false };
}

module.exports = { checkChar, isValidId, repairId, birthOf, sexOf, validDate, normChar };
