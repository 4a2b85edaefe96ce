'use strict';
// Reading the fields of an identity card from recognised lines: fit the card layout to the
// printed captions, gather the characters that fall in each field's region, and clean the values
// (dates as yyyymmdd, the identity number checked and repaired, birth date and sex made to agree
// with a valid number, the name and the ethnic group read with what is known of such values).

const { applySim } = require('./geometry');
const { regionLocation } = require('./location');
const { FIELDS, PRINTED, CAPTIONS, fitLayout } = require('./layout');
const { repairId, birthOf, sexOf } = require('./idnumber');
const { ctcLabelScore } = require('./recognize');
const { readName } = require('./names');
const { PROVINCES, MUNICIPALITIES, PREFECTURES, DISTRICTS, districtsOf } = require('./divisions');

const ETHNIC_GROUPS = [
  '汉',
  '蒙古',
  '回',
  '藏',
  '维吾尔',
  '苗',
  '彝',
  '壮',
  '布依',
  '朝鲜',
  '满',
  '侗',
  '瑶',
  '白',
  '土家',
  '哈尼',
  '哈萨克',
  '傣',
  '黎',
  '傈僳',
  '佤',
  '畲',
  '高山',
  '拉祜',
  '水',
  '东乡',
  '纳西',
  '景颇',
  '柯尔克孜',
  '土',
  '达斡尔',
  '仫佬',
  '羌',
  '布朗',
  '撒拉',
  '毛南',
  '仡佬',
  '锡伯',
  '阿昌',
  '普米',
  '塔吉克',
  '怒',
  '乌孜别克',
  '俄罗斯',
  '鄂温克',
  '德昂',
  '保安',
  '裕固',
  '京',
  '塔塔尔',
  '独龙',
  '鄂伦春',
  '赫哲',
  '门巴',
  '珞巴',
  '基诺',
  '穿青人',
];

const SAME_CHAR_SLACK = 16; // card units: half a character's width (characters are ~30 wide)
const ROW_GAP = 24; // card units between two printed rows of one field (rows are ~45 apart)

// Every read character with its place on the card; the caption characters of the fit are marked.
function placeChars(lines, fit) {
  const captions = new Set(fit.matches.map((m) => m.char));
  const out = [];
  for (const line of lines) {
    for (const c of line.chars) {
      const [px, py] = applySim(fit.inv, [c.x, c.y]);
      out.push({ c, px, py, caption: captions.has(c), line });
    }
  }
  // Two readings of the same printed character (overlapping boxes): keep the surer one. Where
  // the boxes' ends overlap, each places the character a little differently; the same character
  // read twice within half a character's width is one.
  out.sort((a, b) => b.c.prob - a.c.prob);
  const kept = [];
  const twice = (p, q) =>
    q.line !== p.line &&
    Math.abs(q.py - p.py) < 10 &&
    Math.abs(q.px - p.px) < (q.c.ch === p.c.ch ? SAME_CHAR_SLACK : 8);
  for (const p of out) {
    if (p.c.ch.trim() === '') continue;
    if (kept.some((q) => twice(p, q))) continue;
    kept.push(p);
  }
  return kept;
}

// Is this placed character a value's (not a caption's) inside region r?
const inRegion = (p, r) => !p.caption && p.px >= r.x0 && p.px < r.x1 && p.py >= r.y0 && p.py < r.y1;

// Characters of one region grouped into printed rows, top to bottom, each left to right.
function regionRows(placed, r) {
  const inside = placed.filter((p) => inRegion(p, r));
  inside.sort((a, b) => a.py - b.py);
  const rows = [];
  for (const p of inside) {
    const last = rows[rows.length - 1];
    if (last && p.py - last.y < ROW_GAP) {
      last.items.push(p);
      last.y = last.items.reduce((s, q) => s + q.py, 0) / last.items.length;
    } else rows.push({ y: p.py, items: [p] });
  }
  for (const rw of rows) rw.items.sort((a, b) => a.px - b.px);
  return rows;
}

const rowText = (rw) => rw.items.map((p) => p.c.ch).join('');

// The number's characters as the one row they are printed in, left to right along the card.
function numberRows(items) {
  if (items.size === 0) return [];
  const sorted = [...items].sort((a, b) => a.px - b.px);
  return [{ y: sorted.reduce((s, p) => s + p.py, 0) / sorted.length, items: sorted }];
}

// A name holds Han characters and, in transliterated names, middle dots between them: it never
// begins or ends with a dot or a dash (a shadow's edge or the card's border read as one).
function cleanName(s) {
  return s
    .replace(/[•・･∙⋅]/g, '·')
    .replace(/^[·.\-‐‑‒–—―－_~]+|[·.\-‐‑‒–—―－_~]+$/g, '')
    .replace(/(?<=\p{Script=Han})[.-](?=\p{Script=Han})/gu, '·');
}

const STRAY_BEFORE_ADDRESS = 3; // characters from outside the card that may land before it

// Where the province's name begins in an address as read: 0 when it opens the reading, the
// number of stray characters read before it (from the desk, a caption's neighbour), or -1 when
// none of the province names begins near the start.
function provinceStart(s) {
  let best = -1;
  for (const p of PROVINCES) {
    // three characters: 河南 alone may be a village's name further on, 河南省 is the province
    const i = s.indexOf(p.slice(0, 3));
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
  const chars = items.slice(i).map((p) => p.c.ch);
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

// The address: every address on a card begins with its province; the prefecture comes next, in a
// municipality the district, and in a city whose districts are listed one of them may follow.
// Stray characters before the province are dropped; a province, a prefecture or a district the
// reading spells wrongly is read against the lists of them.
function readAddress(rows) {
  const items = rows.flatMap((rw) => rw.items);
  const text = items.map((p) => p.c.ch).join('');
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
    .map((p) => p.c.ch)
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

const CITIES = [...MUNICIPALITIES, ...Object.values(PREFECTURES).flat()];
const CITIES_LONGEST_FIRST = CITIES.slice().sort((a, b) => [...b].length - [...a].length);

// Issuing authorities are public security organs: a city or county bureau (…公安局) or one of
// its branches (…分局), named in Han characters alone (anything else is a stray mark or a piece
// of the validity row). The last character of either is 局; a blurred 局 reads as 司, 周 or 向.
// A character read before a city's bureau (…市公安局) is a stray mark.
function cleanAuthority(s) {
  s = s.replace(/[^\p{Script=Han}]/gu, '').replace(/(公安|分)[司周向后]$/, '$1局');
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
  const items = rows.flatMap((rw) => rw.items);
  const s = cleanAuthority(items.map((p) => p.c.ch).join(''));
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

function matchEthnic(s) {
  s = s.replace(/族$/, '');
  if (ETHNIC_GROUPS.includes(s)) return s;
  if (!s) return s;
  // the group sharing most characters with the reading, longer names breaking ties toward length
  let best = null,
    bestScore = 0;
  for (const g of ETHNIC_GROUPS) {
    let common = 0;
    for (const ch of g) if (s.includes(ch)) common++;
    const score = common / Math.max(g.length, s.length);
    if (score > bestScore) {
      bestScore = score;
      best = g;
    }
  }
  return bestScore >= 0.5 ? best : s;
}

// The 民族 value from the model's own output: when the greedy reading is not a group's name (a
// character dropped or misread, or one the model cannot name at all, like 仫), every group's
// name is scored against the steps of its line between the neighbouring characters outside the
// field, and the likeliest wins. Without the model's output, the closest name by characters.
function readEthnic(rows) {
  const items = rows.flatMap((rw) => rw.items);
  // no group's name begins with a caption character: one there is the caption's end
  while (items.length && /[民族]/.test(items[0].c.ch)) items.shift();
  const reading = items
    .map((p) => p.c.ch)
    .join('')
    .replace(/\s+/g, '')
    .replace(/族$/, '');
  if (!reading || ETHNIC_GROUPS.includes(reading)) return reading;
  const line = items[0].line;
  const ctc = line && line.ctc;
  if (!ctc) return matchEthnic(reading);
  const at = items
    .filter((p) => p.line === line)
    .map((p) => line.chars.indexOf(p.c))
    .filter((i) => i >= 0);
  if (!at.length) return matchEthnic(reading);
  const i0 = Math.min(...at),
    i1 = Math.max(...at);
  const from = i0 > 0 ? line.chars[i0 - 1].t1 + 1 : 0;
  const to = i1 < line.chars.length - 1 ? line.chars[i1 + 1].t0 - 1 : ctc.steps.T - 1;
  let best = null,
    bestScore = -Infinity;
  for (const g of ETHNIC_GROUPS) {
    // the card prints the bare name, but a reading may run on into a 族
    const score = Math.max(...[g, `${g}族`].map((v) => ctcLabelScore(ctc.steps, from, to, [...v], ctc.classOf)));
    if (score > bestScore) {
      bestScore = score;
      best = g;
    }
  }
  return best ?? matchEthnic(reading);
}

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
  const dateOf = (g) =>
    g.length === 3 && g[0].length >= 3 && g[0].length <= 4 && g[1].length <= 2 && g[2].length <= 2
      ? g[0] + pad2(g[1]) + pad2(g[2])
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

// Finds the card side in the lines; null when no card of that side is there.
// Lines read from a flattened or turned picture carry `toPicture`, which takes their points back
// into the picture sent: the fit keeps it, so that locations are the picture's.
function findCard(lines, side) {
  const fit = fitLayout(lines, side);
  if (fit && lines.toPicture) fit.toPicture = lines.toPicture;
  return fit;
}

// The identity number's characters. It is printed as one run of 18 on one line: where the fit
// of a tilted card lets part of that line fall outside the number's region (its far end beyond
// the card's edge, or up into the address), the digits of the line still belong to the number.
// The line is the one most of the region's characters come from.
function idNumberItems(placed, r) {
  const items = placed.filter((p) => inRegion(p, r));
  if (items.length === 0 || items.length >= ID_LENGTH) return items;
  const count = new Map();
  for (const p of items) count.set(p.line, (count.get(p.line) || 0) + 1);
  const line = [...count.entries()].sort((a, b) => b[1] - a[1])[0][0];
  const more = placed.filter((p) => p.line === line && !p.caption && !items.includes(p) && /^[0-9Xx]$/.test(p.c.ch));
  if (items.length + more.length > ID_LENGTH) return items;
  return items.concat(more);
}
const ID_LENGTH = 18;

// Field values of a fitted card: { fields: { name: text }, rows: { name: [row texts] }, fit }.
function readCard(lines, fit) {
  const placed = placeChars(lines, fit);
  const regions = FIELDS[fit.side];
  const idItems = fit.side === 'front' ? new Set(idNumberItems(placed, regions['公民身份号码'])) : new Set();
  const raw = {},
    rows = {},
    locations = {};
  for (const [name, r] of Object.entries(regions)) {
    const rr =
      name === '公民身份号码'
        ? numberRows(idItems)
        : regionRows(
            placed.filter((p) => !idItems.has(p)),
            r,
          );
    rows[name] = rr;
    raw[name] = rr.map(rowText).join('').replace(/\s+/g, '');
    locations[name] = regionLocation(fit, r);
  }
  const fields = {};
  if (fit.side === 'front') {
    const idChars = rows['公民身份号码'].flatMap((rw) =>
      rw.items.map((p) => ({
        ch: p.c.ch,
        prob: p.c.prob,
        top: p.c.top,
        span: (p.c.t1 ?? 0) - (p.c.t0 ?? 0) + 1,
        s: p.px,
      })),
    );
    let birth = parseBirth(raw['出生']);
    const id = repairId(idChars, undefined, { birth });
    let sex = (raw['性别'].match(/[男女]/) || [raw['性别']])[0];
    if (id.valid) {
      if (birth !== birthOf(id.id)) birth = birthOf(id.id);
      if (sex !== sexOf(id.id)) sex = sexOf(id.id);
    }
    const ethnic = readEthnic(rows['民族']);
    fields['姓名'] = cleanName(
      readName(
        rows['姓名'].flatMap((rw) => rw.items.map((p) => p.c)),
        { ethnic },
      ),
    );
    fields['性别'] = sex;
    fields['民族'] = ethnic;
    fields['出生'] = birth;
    fields['住址'] = readAddress(rows['住址']);
    fields['公民身份号码'] = id.id;
  } else {
    fields['签发机关'] = readAuthority(rows['签发机关']);
    const [issue, expiry] = parseValidity(raw['有效期限']);
    fields['签发日期'] = issue;
    fields['失效日期'] = expiry;
  }
  return { fields, raw, rows, locations, fit };
}

// The card's printed lines as text (caption then value), for the general operation: one entry
// per printed line; an address over two lines gives two entries.
function printedLines(card) {
  const { raw, rows, fit } = card;
  if (fit.side === 'back') {
    return ['中华人民共和国', '居民身份证', `签发机关${raw['签发机关']}`, `有效期限${raw['有效期限']}`];
  }
  const addrRows = rows['住址'].map(rowText).map((s) => s.replace(/\s+/g, ''));
  const f = card.fields;
  // The general answer carries the values as printed: the birth date in its printed form (made
  // anew from the identity number when that corrected it).
  const b = f['出生'];
  const birthPrinted =
    raw['出生'] && parseBirth(raw['出生']) === b
      ? raw['出生']
      : /^\d{8}$/.test(b)
        ? `${b.slice(0, 4)}年${Number(b.slice(4, 6))}月${Number(b.slice(6, 8))}日`
        : raw['出生'];
  const out = [`姓名${f['姓名']}`, `性别${f['性别']}民族${f['民族']}`, `出生${birthPrinted}`];
  if (addrRows.length === 0) out.push('住址');
  addrRows.forEach((s, i) => out.push(i === 0 ? `住址${s}` : s));
  out.push(`公民身份号码${f['公民身份号码']}`);
  return out;
}

module.exports = {
  findCard,
  readCard,
  printedLines,
  regionLocation,
  parseBirth,
  parseValidity,
  matchEthnic,
  readEthnic,
  readAddress,
  readAuthority,
  cleanName,
  cleanAddress,
  cleanAuthority,
  ETHNIC_GROUPS,
  PRINTED,
  CAPTIONS,
};
