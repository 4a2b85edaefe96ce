'use strict';
// Reading the fields of an identity card from recognised lines: fit the card layout to the
// printed captions, place the read characters on the card and gather each field's (placing.js),
// and clean the values: the name (names.js), the ethnic group (ethnic.js), the address
// (address.js), the issuing authority (authority.js), the dates (dates.js), and the identity
// number checked and repaired, with the birth date and sex made to agree with a valid number.

const { FIELDS, PRINTED, CAPTIONS, fitLayout } = require('./layout');
const { repairId, birthOf, sexOf } = require('./idnumber');
const { readName } = require('./names');
const { placeChars, regionRows, rowText, numberRows, idNumberItems } = require('./placing');
const { readAddress, cleanAddress } = require('./address');
const { readAuthority, cleanAuthority } = require('./authority');
const { parseBirth, parseValidity } = require('./dates');
const { ETHNIC_GROUPS, matchEthnic, readEthnic } = require('./ethnic');

// A name holds Han characters and, in transliterated names, middle dots between them: it never
// begins or ends with a dot or a dash (a shadow's edge or the card's border read as one).
function cleanName(s) {
  return s
    .replace(/[•・･∙⋅]/g, '·')
    .replace(/^[·.\-‐‑‒–—―－_~]+|[·.\-‐‑‒–—―－_~]+$/g, '')
    .replace(/(?<=\p{Script=Han})[.-](?=\p{Script=Han})/gu, '·');
}

// Finds the card side in the lines; null when no card of that side is there.
// Lines read from a flattened or turned picture carry `toPicture`, which takes their points back
// into the picture sent: the fit keeps it, so that locations are the picture's.
function findCard(lines, side) {
  const fit = fitLayout(lines, side);
  if (fit && lines.toPicture) fit.toPicture = lines.toPicture;
  return fit;
}

// Field values of a fitted card: { fields: { name: text }, rows: { name: [row texts] }, fit }.
function readCard(lines, fit) {
  const placed = placeChars(lines, fit);
  const regions = FIELDS[fit.side];
  const idItems = fit.side === 'front' ? new Set(idNumberItems(placed, regions['公民身份号码'])) : new Set();
  const raw = {},
    rows = {};
  for (const [name, region] of Object.entries(regions)) {
    const fieldRows =
      name === '公民身份号码'
        ? numberRows(idItems)
        : regionRows(
            placed.filter((one) => !idItems.has(one)),
            region,
          );
    rows[name] = fieldRows;
    raw[name] = fieldRows.map(rowText).join('').replace(/\s+/g, '');
  }
  const fields = {};
  if (fit.side === 'front') {
    const idChars = rows['公民身份号码'].flatMap((row) =>
      row.items.map(({ c, px }) => ({
        ch: c.ch,
        prob: c.prob,
        top: c.top,
        span: (c.t1 ?? 0) - (c.t0 ?? 0) + 1,
        s: px,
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
        rows['姓名'].flatMap((row) => row.items.map((item) => item.c)),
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
  return { fields, raw, rows, fit };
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

// The field readers are the card's as much as its assembly: tests and the answers reach them here.
module.exports = {
  findCard,
  readCard,
  printedLines,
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
