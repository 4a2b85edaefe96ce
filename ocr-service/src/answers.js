'use strict';
// The answers of the two recognition operations, shaped as the cloud documents them: the card's
// fields with a box each, what the picture turned out to hold (image_status), whether the
// identity number agrees with the birth date and sex printed beside it, and, when asked for, the
// turn of the picture, the recogniser's confidence and the risk type.

const { findCard, readCard, parseBirth } = require('./idcard');
const { boundingLocation, regionLocation, fieldLocation } = require('./location');
const { generalLines } = require('./general');
const { FIELDS, CARD_W, CARD_H, cardsApart, likeCards, otherSide } = require('./layout');
const { isValidId, birthOf, sexOf } = require('./idnumber');
const { OcrError } = require('./errors');
const { unreadBeside } = require('./unread');

// The cloud's image_status values. The recogniser may hint any of them; this module itself tells
// normal, reversed_side (the other side of the card was sent) and non_idcard (no card).
const IMAGE_STATUS = new Set([
  'normal',
  'reversed_side',
  'non_idcard',
  'blurred',
  'other_type_card',
  'over_exposure',
  'over_dark',
  'unknown',
]);

// Words only an identity card prints. Seen in a picture where no card can be placed, they tell a
// card cut off or too damaged to read: the case the cloud refuses with 216633.
const CARD_WORDS = ['公民身份号码', '居民身份证', '签发机关', '有效期限'];

const FRONT_FIELDS = ['姓名', '性别', '民族', '出生', '住址', '公民身份号码'];

// Fields whose value is one of a closed list, chosen by scoring every listed value against the
// model's whole output over the field (a glyph it could not name included): ink read as no
// character there is accounted for by the value chosen (仫佬 with 仫 unread).
const CLOSED_LISTS = new Set(['性别', '民族']);

// Where the dash between the two dates of the validity row is printed (card units), for a row
// whose characters were not read.
const VALIDITY_DASH_X = 476;
const DASH = /[-—–－~～至]/;

const isTrue = (v) => typeof v === 'string' && v.toLowerCase() === 'true';

// The options of a request that change the answer. Any other field is ignored, as the cloud
// ignores what it does not know.
function answerOptions(params) {
  return {
    detectDirection: isTrue(params.get('detect_direction')),
    detectRisk: isTrue(params.get('detect_risk')),
    probability: isTrue(params.get('probability')),
  };
}

// The recogniser answers an object with the lines it read, the turn it found (0 upright, 1 turned
// 90° counter-clockwise, 2 180°, 3 90° clockwise) and what it could tell of the picture
// (imageStatus); a bare list of lines is taken as an upright picture's, so a stand-in recogniser
// (the tests', an office's) need answer no more. A card of the other side found beside the one read comes as `otherCard` ({ side, corners in
// the picture sent }); `size` is the picture's as sent, which boxes stay inside.
function recognitionOf(result) {
  const lines = Array.isArray(result) ? result : (result && result.lines) || [];
  const direction = result && [0, 1, 2, 3].includes(result.direction) ? result.direction : 0;
  const hint = result && IMAGE_STATUS.has(result.imageStatus) ? result.imageStatus : 'normal';
  const otherCard = (result && result.otherCard) || null;
  const size = (result && result.size) || null;
  return { lines, direction, hint, otherCard, size };
}

const round6 = (v) => Math.round(v * 1e6) / 1e6;

// The cloud's confidence of a field or line: mean, lowest and variance of its characters' scores.
// A stretch of ink beside them that was read as no character (see unread.js) counts as a
// character read with probability 0: a glyph the model cannot name is not passed over silently.
function probabilityOf(chars, countUnread = true) {
  const ps = chars.map((c) => c.prob).filter(Number.isFinite);
  for (let n = countUnread ? unreadBeside(chars) : 0; n > 0; n--) ps.push(0);
  if (!ps.length) return { average: 0, min: 0, variance: 0 };
  const average = ps.reduce((s, v) => s + v, 0) / ps.length;
  const variance = ps.reduce((s, v) => s + (v - average) ** 2, 0) / ps.length;
  return { average: round6(average), min: round6(Math.min(...ps)), variance: round6(variance) };
}

// The validity row prints "issue date-expiry date": its characters split at the dash, or after
// the eighth digit when the dash was not read. `x` is where the split falls, in card units.
function splitValidity(items) {
  const dash = items.findIndex((p) => DASH.test(p.c.ch));
  if (dash >= 0) return { issue: items.slice(0, dash), expiry: items.slice(dash + 1), x: items[dash].px };
  let digits = 0;
  const eighth = items.findIndex((p) => /\d/.test(p.c.ch) && ++digits === 8);
  if (eighth >= 0 && eighth + 1 < items.length) {
    return {
      issue: items.slice(0, eighth + 1),
      expiry: items.slice(eighth + 1),
      x: (items[eighth].px + items[eighth + 1].px) / 2,
    };
  }
  return { issue: items, expiry: [], x: VALIDITY_DASH_X };
}

// Each answered field with its characters and its box on the picture (the ink of its characters,
// or where none were read the region it is printed in); the two dates of the validity row get a
// box each.
function answeredFields(card, size) {
  const out = {};
  const charsOf = (items) => items.map((p) => p.c);
  const regions = FIELDS[card.fit.side];
  for (const [name, words] of Object.entries(card.fields)) {
    const rows = card.rows[name];
    if (!rows) continue;
    const items = rows.flatMap((rw) => rw.items);
    out[name] = { words, chars: charsOf(items), location: fieldLocation(card.fit, items, regions[name], size) };
  }
  if (card.fit.side === 'back') {
    const r = FIELDS.back['有效期限'];
    const split = splitValidity(card.rows['有效期限'].flatMap((rw) => rw.items));
    const x = Math.min(r.x1 - 1, Math.max(r.x0 + 1, split.x));
    out['签发日期'] = {
      words: card.fields['签发日期'],
      chars: charsOf(split.issue),
      location: fieldLocation(card.fit, split.issue, { ...r, x1: x }, size),
    };
    out['失效日期'] = {
      words: card.fields['失效日期'],
      chars: charsOf(split.expiry),
      location: fieldLocation(card.fit, split.expiry, { ...r, x0: x }, size),
    };
  }
  return out;
}

// How the identity number agrees with the birth date and sex as printed (before the number
// corrected them): -1 every front field empty, 0 not a valid number, 1 both agree, 2 neither,
// 3 the birth date differs, 4 the sex differs. A printed value that was not read whole is not
// taken as disagreeing.
function idNumberType(card) {
  const f = card.fields;
  if (FRONT_FIELDS.every((k) => !f[k])) return -1;
  const id = f['公民身份号码'];
  if (!isValidId(id)) return 0;
  const birth = parseBirth(card.raw['出生'] || '');
  const sex = ((card.raw['性别'] || '').match(/[男女]/) || [''])[0];
  const birthDiffers = /^\d{8}$/.test(birth) && birth !== birthOf(id);
  const sexDiffers = sex !== '' && sex !== sexOf(id);
  if (birthDiffers && sexDiffers) return 2;
  if (birthDiffers) return 3;
  if (sexDiffers) return 4;
  return 1;
}

// The card of the asked side, or else of the other side; null fit when neither is in the lines.
// Where the lines hold a card of each side apart (a page with both sides), the asked side's is
// read and the other comes as `other`; where both fits lie on one card, the one with more
// captions is that card.
function cardInPicture(lines, side) {
  const asked = findCard(lines, side);
  const other = findCard(lines, otherSide(side));
  if (asked && other && cardsApart(asked, other)) return { fit: asked, other: likeCards(asked, other) ? other : null };
  if (asked && (!other || asked.matches.length >= other.matches.length)) return { fit: asked, other: null };
  return { fit: other, other: null };
}

// The other side's card where the picture holds one beside the card read: { side, location },
// or null. The vendor's answers have no such member, and its SDKs pass members they do not know
// through untouched.
function otherSideCard(recognition, fit, other) {
  if (other) return { side: other.side, location: regionLocation(other, WHOLE_CARD, recognition.size) };
  const found = recognition.otherCard;
  if (!found || found.side === fit.side) return null;
  return { side: found.side, location: boundingLocation(found.corners, recognition.size) };
}
const WHOLE_CARD = { x0: 0, x1: CARD_W, y0: 0, y1: CARD_H };

function withAsked(out, recognition, opts) {
  if (opts.detectDirection) out.direction = recognition.direction;
  // Copies, temporary cards and photographed screens cannot be told here: "unknown", never a
  // made-up "normal".
  if (opts.detectRisk) out.risk_type = 'unknown';
  return out;
}

// The identity-card answer (without log_id). Throws OcrError 216633 for a card that cannot be read.
function idcardAnswer(recognition, side, opts) {
  const { lines, hint } = recognition;
  const { fit, other } = cardInPicture(lines, side);
  if (!fit) {
    const text = lines.map((l) => l.text.replace(/\s+/g, '')).join('\n');
    if (CARD_WORDS.some((w) => text.includes(w))) throw new OcrError(216633);
    // too blurred to find the card's captions is no proof that no card is there: the picture is
    // to be taken again, not passed over
    const out = { words_result_num: 0, words_result: {}, image_status: hint === 'blurred' ? 'blurred' : 'non_idcard' };
    if (side === 'front') out.idcard_number_type = -1;
    return withAsked(out, recognition, opts);
  }
  const card = readCard(lines, fit);
  const words_result = {};
  for (const [name, f] of Object.entries(answeredFields(card, recognition.size))) {
    words_result[name] = { location: f.location, words: f.words };
    if (opts.probability) words_result[name].probability = probabilityOf(f.chars, !CLOSED_LISTS.has(name));
  }
  let status = 'normal';
  if (fit.side !== side) status = 'reversed_side';
  else if (hint !== 'reversed_side' && hint !== 'non_idcard') status = hint;
  const out = { words_result_num: Object.keys(words_result).length, words_result, image_status: status };
  if (fit.side === 'front') out.idcard_number_type = idNumberType(card);
  const otherCard = status === 'reversed_side' ? null : otherSideCard(recognition, fit, other);
  if (otherCard) out.other_side_card = otherCard;
  return withAsked(out, recognition, opts);
}

// The general text answer (without log_id): one entry per line in reading order.
function generalAnswer(recognition, opts) {
  const { items } = generalLines(recognition.lines);
  const words_result = items.map((it) =>
    opts.probability ? { words: it.text, probability: probabilityOf(it.chars) } : { words: it.text },
  );
  return withAsked({ words_result_num: words_result.length, words_result }, recognition, opts);
}

module.exports = {
  answerOptions,
  recognitionOf,
  idcardAnswer,
  generalAnswer,
  idNumberType,
  probabilityOf,
  splitValidity,
  IMAGE_STATUS,
};
