'use strict';
// The address: read from its province on, each division's name checked against the lists of them.

const { PROVINCES, PREFECTURES, DISTRICTS, districtsOf } = require('./divisions');
const { listedName } = require('./listed');

const STRAY_BEFORE_ADDRESS = 3; // characters from outside the card that may land before it

// Where the province's name begins in an address as read: 0 when it opens the reading, the
// number of stray characters read before it (from the desk, a caption's neighbour), or -1 when
// none of the province names begins near the start.
function provinceStart(s) {
  let best = -1;
  for (const province of PROVINCES) {
    // three characters: 河南 alone may be a village's name further on, 河南省 is the province
    const i = s.indexOf(province.slice(0, 3));
    if (i === 0) return 0;
    if (i > 0 && i <= STRAY_BEFORE_ADDRESS && (best < 0 || i < best)) best = i;
  }
  return best;
}

// The address from where its province's name begins. An address without a recognisable
// province start is kept as read.
function cleanAddress(s) {
  const i = provinceStart(s);
  return i > 0 ? s.slice(i) : s;
}

// The address: every address on a card begins with its province; the prefecture comes next, in a
// municipality the district, and in a city whose districts are listed one of them may follow.
// Stray characters before the province are dropped; a province, a prefecture or a district the
// reading spells wrongly is read against the lists of them.
function readAddress(rows) {
  const items = rows.flatMap((row) => row.items);
  const text = items.map((item) => item.c.ch).join('');
  let province = null;
  const i = provinceStart(text);
  for (const i0 of i >= 0 ? [i] : Array.from({ length: STRAY_BEFORE_ADDRESS + 1 }, (_, n) => n)) {
    const found = listedName(items, i0, PROVINCES);
    if (found && (!province || found.gain > province.gain)) province = { ...found, i0 };
  }
  if (!province) return cleanAddress(text);
  let j = province.i0 + province.k;
  let out = province.name;
  const prefectures = PREFECTURES[province.name] ?? DISTRICTS[province.name];
  const prefecture = prefectures && listedName(items, j, prefectures);
  if (prefecture) {
    out += prefecture.name;
    j += prefecture.k;
  }
  const districts = prefecture && districtsOf(prefecture.name);
  const district = districts && listedName(items, j, districts);
  if (district) {
    out += district.name;
    j += district.k;
  }
  const rest = items
    .slice(j)
    .map((item) => item.c.ch)
    .join('');
  return out + (prefecture ? rest : withLostCity(rest, province.name));
}

// The rest of an address after its province where no prefecture was read: a district listed for
// one city of the province, after no more than what is left of that city's name (市 of 贵阳市),
// names the city that was lost.
function withLostCity(rest, province) {
  const found = [];
  for (const city of PREFECTURES[province] ?? []) {
    for (const d of districtsOf(city) ?? []) {
      const at = rest.indexOf(d);
      if (at >= 0 && isSubsequence(rest.slice(0, at), city)) found.push({ city, at });
    }
  }
  const cities = new Set(found.map((f) => f.city));
  if (cities.size !== 1) return rest;
  return found[0].city + rest.slice(Math.min(...found.map((f) => f.at)));
}

function isSubsequence(part, whole) {
  let i = 0;
  for (const ch of whole) if (i < part.length && part[i] === ch) i++;
  return i === part.length;
}

module.exports = { readAddress, cleanAddress, provinceStart };
