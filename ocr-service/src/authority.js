'use strict';
// The issuing authority: a city's or county's public security bureau, or a branch of a city's,
// its names checked against the lists of cities and their districts.

const { MUNICIPALITIES, PREFECTURES, districtsOf } = require('./divisions');
const { listedName } = require('./listed');

const CITIES = [...MUNICIPALITIES, ...Object.values(PREFECTURES).flat()];
const CITIES_LONGEST_FIRST = CITIES.slice().sort((a, b) => [...b].length - [...a].length);

// Issuing authorities are public security organs: a city or county bureau (…公安局) or one of
// its branches (…分局), named in Han characters alone (anything else is a stray mark or a piece
// of the validity row). The last character of either is 局; a blurred 局 reads as 司, 周 or 向.
// A character read before a city's bureau (…市公安局) is a stray mark. The end of the caption
// printed before the value (发机关 of 签发机关), read with it where the caption was not found, is
// no part of it: no division's name begins with 机关 (关 alone may: 关岭).
function cleanAuthority(s) {
  s = s
    .replace(/[^\p{Script=Han}]/gu, '')
    .replace(/^签?发?机关/u, '')
    .replace(/(公安|分)[司周向后]$/, '$1局');
  if (!s.includes('公安局')) s = s.replace(/公安[^局分处厅](?=.)/u, '公安局');
  if (!s.includes('公安局')) s = withLostBureau(s);
  for (const c of CITIES) {
    const at = s.indexOf(`${c}公安局`);
    if (at > 0 && at <= STRAY_BEFORE_AUTHORITY) return s.slice(at);
  }
  return s;
}
const STRAY_BEFORE_AUTHORITY = 2;

// A branch's name with the 市公 of its city's bureau lost or misread (武汉安局武昌分局,
// 武汉开华安局武昌分局): a listed city's name, then at most two characters, then 安局, is that
// city's bureau.
function withLostBureau(s) {
  const m = s.match(/^(.+?)安局(.+分局)$/u);
  if (!m) return s;
  for (const city of CITIES_LONGEST_FIRST) {
    const bare = city.replace(/市$/, '');
    if (m[1].startsWith(bare) && [...m[1]].length - [...bare].length <= 2) return `${city}公安局${m[2]}`;
  }
  return s;
}

// The issuing authority. A branch (…分局) answers to a city's bureau, so the name before 公安局
// is then a city's, and the branch is named after one of the city's districts (with or without
// 区: 北京市公安局朝阳分局, 重庆市公安局渝中区分局, 成都市公安局武侯分局) where the city's districts are
// listed. Either, spelt wrongly, is read against its list as the address's prefecture is (a
// clearly read name that is not listed stays).
function readAuthority(rows) {
  const items = rows.flatMap((row) => row.items);
  const s = cleanAuthority(items.map((item) => item.c.ch).join(''));
  const at = s.indexOf('公安局');
  const end = s.indexOf('分局', at + 3);
  if (at < 2) return s;
  if (end < 0) {
    // a bureau of its own is a county-level division's, whose name ends in one of a few
    // characters; one read as something else (县 as 具) is read against them
    const head = [...s.slice(0, at)];
    const last = head.pop();
    return `${head.join('')}${listedAs(items, last, '公安局', DIVISION_ENDS)}${s.slice(at)}`;
  }
  const city = listedAs(items, s.slice(0, at), '公安局', CITIES);
  const branch = s.slice(at + 3, end);
  const branches = branch && districtsOf(city) ? branchNames(city) : null;
  return `${city}公安局${branches ? listedAs(items, branch, '分局', branches) : branch}${s.slice(end)}`;
}

// The last character of a county-level division's name: 县 (自治县), 市, 区 (特区, 林区), 旗 (自治旗).
const DIVISION_ENDS = ['县', '市', '区', '旗'];

// What the characters `read`, followed by `after`, spell among `names`: the listed name of the
// same length the model finds likely enough there (see listedName), else the reading.
function listedAs(items, read, after, names) {
  if (names.includes(read)) return read;
  const want = [...read, ...after];
  const from = items.findIndex((_, i) => want.every((ch, j) => items[i + j]?.c.ch === ch));
  const found = from >= 0 ? listedName(items, from, names) : null;
  const k = [...read].length;
  return found && found.k === k && [...found.name].length === k ? found.name : read;
}

// A city's districts as its branch bureaus are named: in full and without 区 (新区).
function branchNames(city) {
  const names = districtsOf(city)
    .flatMap((d) => [d, d.replace(/新?区$/, '')])
    .filter((n) => [...n].length >= 2);
  return [...new Set(names)].sort((a, b) => [...b].length - [...a].length);
}

module.exports = { readAuthority, cleanAuthority };
