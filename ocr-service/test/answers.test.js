'use strict';
// The identity-card answer's own rules, on synthetic cards: how the number agrees with the printed
// birth date and sex, where each date of the validity row lies, and the confidence figures.
const test = require('node:test');
const assert = require('node:assert/strict');
const { synthCard } = require('./helpers');
const { idcardAnswer, probabilityOf } = require('../src/answers');

const T = { a: 1, b: 0, tx: 20, ty: 10, scale: 1, angle: 0 };
const ID = '11010519491231002X'; // born 1949-12-31, a woman
const read = (lines) => ({ lines, direction: 0, hint: 'normal' });
const front = (values) => idcardAnswer(read(synthCard('front', values, T)), 'front', {});

test('idcard_number_type: the number against the birth date and sex as printed', () => {
  const cases = [
    // [birth printed, sex printed, number, type]
    ['1949年12月31日', '女', ID, 1],
    ['1990年1月1日', '男', ID, 2],
    ['1990年1月1日', '女', ID, 3],
    ['1949年12月31日', '男', ID, 4],
    ['1949年12月31日', '女', '990105194912310021', 0], // no such province, past repair
    ['19年', '女', ID, 1], // a birth date not read whole is no disagreement
  ];
  for (const [birth, sex, id, type] of cases) {
    const a = front({ 姓名: '张三', 性别: sex, 民族: '汉', 出生: birth, 住址: ['某路1号'], 公民身份号码: id });
    assert.equal(a.idcard_number_type, type, `${birth} ${sex} ${id}`);
  }
  // only the captions: every field empty
  assert.equal(front({}).idcard_number_type, -1);
});

test('the validity row splits at its dash, else after the eighth digit, else where the dash is printed', () => {
  // the row's characters start at card x 330, 16 apart; the picture is the card moved 20 right
  const cases = [
    ['2017.05.14-2037.05.14', 20 + 330 + 10 * 16],
    ['20170514长期', 20 + 330 + 7.5 * 16],
    [undefined, 20 + 476],
  ];
  for (const [validity, boundary] of cases) {
    const lines = synthCard('back', { 签发机关: '某市公安局', 有效期限: validity }, T);
    const w = idcardAnswer(read(lines), 'back', {}).words_result;
    const issue = w['签发日期'].location,
      expiry = w['失效日期'].location;
    // read dates are boxed by their ink, one after the other about the split (a character
    // either way); unread ones by the row's halves, split where the dash is printed
    const [end, start] = [issue.left + issue.width, expiry.left];
    if (validity === undefined) assert.deepEqual([end, start], [Math.round(boundary), Math.round(boundary)]);
    else {
      assert.ok(issue.width > 0 && expiry.width > 0 && end <= start + 1, `${validity}: ${end} ${start}`);
      assert.ok(Math.abs(end - boundary) < 16 && Math.abs(start - boundary) < 16, `${validity}: ${end} ${start}`);
    }
  }
});

test("field boxes: the value's ink, not its printed region, and never past the picture", () => {
  // synthetic lines are 34 high: a glyph of about 20; the name's two characters 30 apart at x 185
  const values = { 姓名: '张三', 性别: '女', 民族: '汉', 出生: '1949年12月31日', 住址: ['某路1号'], 公民身份号码: ID };
  const name = front(values).words_result['姓名'].location;
  assert.ok(name.left > 20 + 158 && name.left + name.width < 20 + 250, JSON.stringify(name));
  // the card's right part lies past a picture 700 wide: the number's box stops at its edge
  const cut = idcardAnswer({ ...read(synthCard('front', values, T)), size: { width: 700, height: 560 } }, 'front', {});
  for (const [k, f] of Object.entries(cut.words_result)) {
    const { left, top, width, height } = f.location;
    assert.ok(
      left >= 0 && top >= 0 && left + width <= 700 && top + height <= 560,
      `${k}: ${JSON.stringify(f.location)}`,
    );
  }
  assert.equal(cut.words_result['公民身份号码'].location.left + cut.words_result['公民身份号码'].location.width, 700);
});

test('no card placed: non_idcard, unless the picture was too blurred to tell', () => {
  for (const [hint, status] of [
    ['normal', 'non_idcard'],
    ['blurred', 'blurred'],
  ]) {
    const a = idcardAnswer({ lines: [], direction: 0, hint }, 'front', {});
    assert.deepEqual([a.image_status, a.words_result_num, a.idcard_number_type], [status, 0, -1], hint);
  }
});

test("probability: mean, lowest and variance of the characters' scores", () => {
  assert.deepEqual(probabilityOf([{ prob: 1 }, { prob: 0.5 }]), { average: 0.75, min: 0.5, variance: 0.0625 });
  assert.deepEqual(probabilityOf([]), { average: 0, min: 0, variance: 0 });
});

test('two cards in one picture: the side asked for is read, the other reported; one card is not two', () => {
  const BACK = { 签发机关: '北京市公安局朝阳分局', 有效期限: '2015.03.01-2035.03.01' };
  const FRONT_VALUES = {
    姓名: '张三',
    性别: '女',
    民族: '汉',
    出生: '1949年12月31日',
    住址: ['某路1号'],
    公民身份号码: ID,
  };
  const at = (scale, tx, ty) => ({ a: scale, b: 0, tx, ty, scale, angle: 0 });
  const page = (backT) => [...synthCard('front', FRONT_VALUES, T), ...synthCard('back', BACK, backT)];
  const size = { width: 1000, height: 1300 };
  const cases = [
    // [why, lines, side asked, status, name or authority read, other side reported]
    ['front above back, front asked', page(at(1, 20, 620)), 'front', 'normal', '张三', 'back'],
    ['front above back, back asked', page(at(1, 20, 620)), 'back', 'normal', '北京市公安局朝阳分局', 'front'],
    ['side by side', page(at(1.1, 900, 10)), 'back', 'normal', '北京市公安局朝阳分局', 'front'],
    ['a back alone', synthCard('back', BACK, T), 'front', 'reversed_side', '北京市公安局朝阳分局', undefined],
    // the other side's captions at a third of the size: the asked card is read, no second card told
    ['other side at a third of the size', page(at(0.33, 20, 620)), 'front', 'normal', '张三', undefined],
  ];
  for (const [why, lines, side, status, value, other] of cases) {
    const a = idcardAnswer({ lines, direction: 0, hint: 'normal', size }, side, {});
    const wr = a.words_result;
    assert.equal(a.image_status, status, why);
    assert.equal((wr['姓名'] ?? wr['签发机关']).words, value, why);
    assert.equal(a.other_side_card?.side, other, why);
  }
  // the other card's box: the whole card, cut at the picture's edge
  const a = idcardAnswer({ lines: page(at(1, 20, 1000)), direction: 0, hint: 'normal', size }, 'front', {});
  assert.deepEqual(a.other_side_card.location, { left: 20, top: 1000, width: 856, height: 300 });
});
