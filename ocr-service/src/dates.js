'use strict';
// The card's dates: the birth date as printed, and the validity row's issue and expiry dates,
// put right from each other where the card's validity terms allow only one reading.

function pad2(s) {
  return s.length === 1 ? `0${s}` : s;
}

// "2001年9月27日" (or its digits) -> "20010927"; anything else its digits.
function parseBirth(s) {
  const m = /(\d{4})\D{0,2}?(\d{1,2})\D{1,2}(\d{1,2})/.exec(s);
  if (m) return m[1] + pad2(m[2]) + pad2(m[3]);
  return s.replace(/\D/g, '');
}

// "2017.05.14-2037.05.14" or "2017.05.14-长期" -> [issue, expiry] as yyyymmdd (长期 kept).
// `today` bounds the issue date: no card is issued in the future.
function parseValidity(s, today = new Date()) {
  const longTerm = /长期/.test(s) || /长|期/.test(s.replace(/^[^-—~]*/, ''));
  const groups = s.replace(/长期/g, '').match(/\d+/g) || [];
  const digits = groups.join('');
  // a date is four digits, then month and day of one or two (a lost separator runs two together);
  // a year of three is one with a digit lost
  const dateOf = ([year, month, day, ...more]) =>
    day !== undefined && !more.length && year.length >= 3 && year.length <= 4 && month.length <= 2 && day.length <= 2
      ? year + pad2(month) + pad2(day)
      : '';
  let issue = (groups.length >= 3 && dateOf(groups.slice(0, 3))) || digits.slice(0, 8);
  let expiry;
  if (longTerm) expiry = '长期';
  else if (groups.length >= 6) expiry = dateOf(groups.slice(3, 6)) || digits.slice(8, 16);
  else expiry = digits.slice(8, 16);
  if (longTerm) return [issue, expiry];
  const now = yyyymmdd(today);
  if (issue.length < 8 && validDate(expiry)) issue = restoreLostDigits(expiry, issue, -1, now);
  if (expiry.length < 8 && validDate(issue)) expiry = restoreLostDigits(issue, expiry, 1, now);
  if (issue.length === 8 && expiry.length === 8) [issue, expiry] = agreeingDates(issue, expiry, now);
  return [issue, expiry];
}

// A date read with digits lost (a separator misread runs the two dates together and drops some),
// put right from the other date: of the dates a validity term away from it (`sign` 1: later, -1:
// earlier), the one whose digits hold the reading's in order, when there is only one such and
// the reading keeps half a date at least; else the reading stays.
function restoreLostDigits(other, partial, sign, today) {
  if (partial.length < 4) return partial;
  const within = (d) => {
    let i = 0;
    for (const ch of d) if (ch === partial[i]) i++;
    return i === partial.length;
  };
  const fits = new Set();
  for (const n of VALIDITY_YEARS) {
    const d = String(Number(other.slice(0, 4)) + sign * n) + other.slice(4);
    if (validDate(d) && !(sign < 0 && d > today) && within(d)) fits.add(d);
  }
  return fits.size === 1 ? [...fits][0] : partial;
}

const VALIDITY_YEARS = [5, 10, 20]; // a card is valid 5, 10 or 20 years (or 长期, from age 46)

function validDate(d) {
  const y = Number(d.slice(0, 4)),
    m = Number(d.slice(4, 6)),
    day = Number(d.slice(6, 8));
  const t = new Date(Date.UTC(y, m - 1, day));
  return /^\d{8}$/.test(d) && t.getUTCMonth() === m - 1 && t.getUTCDate() === day;
}

const yyyymmdd = (d) => `${d.getFullYear()}${pad2(String(d.getMonth() + 1))}${pad2(String(d.getDate()))}`;

const digitsApart = (a, b) => [...a].filter((ch, i) => ch !== b[i]).length;

// A card expires on the day and month of its issue, 5, 10 or 20 years later. When what was read
// breaks that, the pair that follows it and differs from the reading in fewest digits wins (a
// day that no calendar has is put right from the other date, an issue date after today from the
// other year); a tie keeps the reading.
function agreeingDates(issue, expiry, today) {
  const years = Number(expiry.slice(0, 4)) - Number(issue.slice(0, 4));
  if (issue.slice(4) === expiry.slice(4) && VALIDITY_YEARS.includes(years) && validDate(issue)) return [issue, expiry];
  const cands = [];
  for (const md of new Set([issue.slice(4), expiry.slice(4)])) {
    for (const n of VALIDITY_YEARS) {
      const fromIssue = issue.slice(0, 4),
        fromExpiry = String(Number(expiry.slice(0, 4)) - n);
      for (const y of new Set([fromIssue, fromExpiry])) {
        const i = y + md,
          e = String(Number(y) + n) + md;
        if (y.length === 4 && validDate(i) && i <= today) cands.push([i, e, digitsApart(i + e, issue + expiry)]);
      }
    }
  }
  cands.sort((a, b) => a[2] - b[2]);
  if (
    !cands.length ||
    (cands[1] && cands[1][2] === cands[0][2] && cands[1][0] + cands[1][1] !== cands[0][0] + cands[0][1])
  )
    return [issue, expiry];
  return [cands[0][0], cands[0][1]];
}

module.exports = { parseBirth, parseValidity };
