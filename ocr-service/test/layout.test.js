'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { findCard, readCard, parseBirth, parseValidity, matchEthnic } = require('../src/idcard');
const { generalLines, readingOrder } = require('../src/general');
const { minAreaRect, fitSimilarity, applySim } = require('../src/geometry');
const { synthCard, textLine } = require('./helpers');

const sim = (scale, deg, tx, ty) => {
  const a = (deg * Math.PI) / 180;
  return { a: scale * Math.cos(a), b: scale * Math.sin(a), tx, ty, scale, angle: a };
};
const FRONT = {
  姓名: '蔡然',
  性别: '男',
  民族: '汉',
  出生: '2001年9月27日',
  住址: ['河南省周口市扶沟县郑城镇', '李家湾村11组74号'],
  公民身份号码: '411621200109276050',
};

test('minimum-area rectangle of a rotated rectangle, width side nearest horizontal', () => {
  const pts = [];
  const t = sim(1, 20, 100, 50);
  for (let x = 0; x <= 200; x += 5) for (let y = 0; y <= 40; y += 5) pts.push(applySim(t, [x, y]));
  const r = minAreaRect(pts);
  assert.ok(Math.abs(r.w - 200) < 1e-6 && Math.abs(r.h - 40) < 1e-6, `${r.w} x ${r.h}`);
  assert.ok(Math.abs(Math.atan2(r.uy, r.ux) - (20 * Math.PI) / 180) < 1e-9);
  const c = applySim(t, [100, 20]);
  assert.ok(Math.hypot(r.cx - c[0], r.cy - c[1]) < 1e-6);
});

test('similarity fit recovers scale, rotation and offset exactly', () => {
  const t = sim(1.7, -12, 30, -8);
  const src = [
    [0, 0],
    [10, 0],
    [3, 7],
    [50, 40],
  ];
  const f = fitSimilarity(
    src,
    src.map((p) => applySim(t, p)),
  );
  assert.ok(Math.abs(f.scale - 1.7) < 1e-9 && Math.abs(f.angle - t.angle) < 1e-9);
  assert.ok(Math.abs(f.tx - 30) < 1e-9 && Math.abs(f.ty + 8) < 1e-9);
});

test('layout fit on a rotated and scaled front: fields read from their regions', () => {
  for (const [scale, deg] of [
    [0.6, 0],
    [1.45, -3],
    [0.9, 8],
    [2.2, 25],
  ]) {
    const t = sim(scale, deg, 240, 130);
    const fit = findCard(synthCard('front', FRONT, t), 'front');
    assert.ok(fit, `no fit at scale ${scale}, ${deg} degrees`);
    assert.ok(Math.abs(fit.t.scale - scale) / scale < 0.01, `scale ${fit.t.scale} for ${scale}`);
    assert.ok(Math.abs(fit.t.angle - t.angle) < 0.01, `angle ${fit.t.angle} for ${deg}`);
    assert.ok(Math.abs(fit.t.tx - 240) < 2 && Math.abs(fit.t.ty - 130) < 2);
    const { fields } = readCard(synthCard('front', FRONT, t), fit);
    assert.deepEqual(fields, {
      姓名: '蔡然',
      性别: '男',
      民族: '汉',
      出生: '20010927',
      住址: '河南省周口市扶沟县郑城镇李家湾村11组74号',
      公民身份号码: '411621200109276050',
    });
  }
});

test('a card stretched more one way than the other (seen at a slant) still reads every field', () => {
  // 22 % taller than wide, slightly sheared: a similarity leaves the lower rows a row off
  for (const m of [
    [0.8, 0.03, 200, 0.0, 0.98, 120],
    [1.2, -0.04, 90, 0.05, 0.96, 60],
  ]) {
    const t = { m };
    const fit = findCard(synthCard('front', FRONT, t), 'front');
    assert.ok(fit && fit.t.m, 'an affine fit');
    assert.deepEqual(readCard(synthCard('front', FRONT, t), fit).fields, {
      姓名: '蔡然',
      性别: '男',
      民族: '汉',
      出生: '20010927',
      住址: '河南省周口市扶沟县郑城镇李家湾村11组74号',
      公民身份号码: '411621200109276050',
    });
  }
});

test('an identity number whose far end rises out of its region (a tilted card) is read whole', () => {
  // the fit places the other rows right; the number's line climbs, as a perspective shows it, so
  // that its last digits sit where the address's region is, or beyond the card's edge
  for (const [rise, stretch] of [
    [0.2, 1],
    [0, 1.35],
  ]) {
    const t = sim(1, 0, 200, 100);
    const lines = synthCard('front', FRONT, t);
    const number = lines.find((l) => l.text === FRONT.公民身份号码);
    const x0 = number.chars[0].x;
    for (const c of number.chars) {
      c.y -= rise * (c.x - x0);
      c.x = x0 + (c.x - x0) * stretch;
    }
    const fit = findCard(lines, 'front');
    const { fields } = readCard(lines, fit);
    assert.equal(fields.公民身份号码, FRONT.公民身份号码, `rise ${rise}, stretch ${stretch}`);
    assert.equal(fields.住址, '河南省周口市扶沟县郑城镇李家湾村11组74号', `rise ${rise}, stretch ${stretch}`);
  }
});

test('text around the card (a window) neither breaks the fit nor enters a field', () => {
  const t = sim(0.8, 2.4, 300, 150);
  // sidebar and title text left of and above the card, with caption-like characters in it
  const extra = [
    textLine('图片查看器-出生证明.jpg', 10, 20),
    textLine('姓名册', 10, 200),
    textLine('民族风', 10, 260),
    textLine('公民身份号码说明', 10, 320),
    textLine('住址', 10, 380),
  ];
  const lines = synthCard('front', FRONT, t, extra);
  const fit = findCard(lines, 'front');
  assert.ok(Math.abs(fit.t.scale - 0.8) < 0.01);
  assert.equal(readCard(lines, fit).fields['姓名'], '蔡然');
  // general answer: text around first, then the card's printed lines as a block
  const { words, card } = generalLines(lines);
  assert.equal(card, 'front');
  assert.deepEqual(words.slice(-6), [
    '姓名蔡然',
    '性别男民族汉',
    '出生2001年9月27日',
    '住址河南省周口市扶沟县郑城镇',
    '李家湾村11组74号',
    '公民身份号码411621200109276050',
  ]);
  assert.equal(words.length, 6 + extra.length);
  assert.equal(words[0], '图片查看器-出生证明.jpg');
});

test('the identity number drives the repair and the birth date and sex', () => {
  const t = sim(1, 1, 50, 60);
  const lines = synthCard(
    'front',
    { ...FRONT, 出生: '2001年9月21日', 性别: '女', 公民身份号码: '411621200189276050' },
    t,
  );
  // the reading of place 11 was unsure: 8 (0.5) or 0 (0.45)
  const idLine = lines.find((l) => l.text === '411621200189276050');
  Object.assign(idLine.chars[10], {
    prob: 0.5,
    top: [
      ['8', 0.5],
      ['0', 0.45],
    ],
  });
  const { fields } = readCard(lines, findCard(lines, 'front'));
  assert.equal(fields['公民身份号码'], '411621200109276050');
  assert.equal(fields['出生'], '20010927');
  assert.equal(fields['性别'], '男');
});

test('a card seen in perspective: the back fits it and reads its far ends; the front keeps an affine fit', () => {
  const BACK = { 签发机关: '南京市公安局玄武分局', 有效期限: '2008.10.18-2018.10.18' };
  // a camera turned some 20 degrees off the card: its right end a third as far again, its rows
  // converging; and the same card seen square-on
  const slanted = { h: [1, 0.04, 300, 0.12, 1, 150, 0.0004, 0.0001, 1], scale: 1 };
  const square = sim(1, 3, 300, 150);
  for (const [what, t, perspective] of [
    ['slanted', slanted, true],
    ['square-on', square, false],
  ]) {
    const lines = synthCard('back', BACK, t);
    const fit = findCard(lines, 'back');
    assert.equal(Boolean(fit.t.h), perspective, what);
    assert.deepEqual(
      readCard(lines, fit).fields,
      { 签发机关: '南京市公安局玄武分局', 签发日期: '20081018', 失效日期: '20181018' },
      what,
    );
  }
  // the front's captions stand along its left edge: a perspective there would be extrapolated
  const front = findCard(synthCard('front', FRONT, slanted), 'front');
  assert.ok(front && !front.t.h);
});

test('back: validity dates as yyyymmdd, 长期 kept', () => {
  const t = sim(1.2, -2, 80, 40);
  for (const [printed, issue, expiry] of [
    ['2017.05.14-长期', '20170514', '长期'],
    ['2020.10.27-2040.10.27', '20201027', '20401027'],
  ]) {
    const lines = synthCard('back', { 签发机关: '武汉市公安局武昌分局', 有效期限: printed }, t);
    const fit = findCard(lines, 'back');
    assert.ok(fit);
    assert.deepEqual(readCard(lines, fit).fields, {
      签发机关: '武汉市公安局武昌分局',
      签发日期: issue,
      失效日期: expiry,
    });
  }
});

test('no card: too few captions, or the other side', () => {
  assert.equal(findCard([textLine('姓名张三', 10, 10), textLine('今天天气不错', 10, 60)], 'front'), null);
  const back = synthCard('back', { 签发机关: '某市公安局', 有效期限: '2010.01.01-2020.01.01' }, sim(1, 0, 0, 0));
  assert.equal(findCard(back, 'front'), null);
  assert.deepEqual(generalLines([textLine('第二行', 10, 60), textLine('第一行', 10, 10)]).words, ['第一行', '第二行']);
});

test('where boxes overlap: a character read twice is kept once; a value close to its caption is kept whole', () => {
  const t = sim(1, 0, 0, 0);
  // the caption's box runs on into the value and reads its first character again, 9 units off
  const back = synthCard('back', { 签发机关: '重庆市公安局渝中区分局', 有效期限: '2006.02.12-2026.02.12' }, t, [
    textLine('重', 321, 424),
  ]);
  assert.equal(readCard(back, findCard(back, 'back')).fields['签发机关'], '重庆市公安局渝中区分局');
  // a fit a little off: the 民族 value begins nearer the caption than its printed place, and the
  // caption's last character is read inside the value's region
  for (const [text, x] of [
    ['珞巴', 378],
    ['族珞巴', 350],
  ]) {
    const front = synthCard('front', { ...FRONT, 民族: undefined }, t, [textLine(text, x, 159.5)]);
    assert.equal(readCard(front, findCard(front, 'front')).fields['民族'], '珞巴', text);
  }
});

test('reading order: rows top to bottom, left to right within a row', () => {
  const lines = [textLine('右', 300, 102), textLine('下', 10, 200), textLine('左', 10, 98), textLine('上', 10, 10)];
  assert.deepEqual(
    readingOrder(lines).map((l) => l.text),
    ['上', '左', '右', '下'],
  );
});

test('value clean-up: dates and ethnic groups', () => {
  assert.equal(parseBirth('1987年3月23日'), '19870323');
  assert.equal(parseBirth('1962年11月19日'), '19621119');
  assert.deepEqual(parseValidity('2014.05.14-2024.05.14'), ['20140514', '20240514']);
  assert.deepEqual(parseValidity('2018.07.09-长期'), ['20180709', '长期']);
  assert.equal(matchEthnic('汉'), '汉');
  assert.equal(matchEthnic('维吾'), '维吾尔');
  assert.equal(matchEthnic('鄂温克族'), '鄂温克');
});

test('field rules from the card format: address start, name ends, authority, validity dates', () => {
  const { cleanAddress, cleanAuthority, cleanName } = require('../src/idcard');
  const cases = [
    [cleanAddress, 'C1山东省青岛市市南区', '山东省青岛市市南区'],
    [cleanAddress, '北京市东城区', '北京市东城区'],
    [cleanAddress, '县城关镇河南省村', '县城关镇河南省村'], // too far in to be a stray prefix
    [cleanAddress, '内蒙古自治区呼和浩特市', '内蒙古自治区呼和浩特市'],
    [cleanAddress, '口广西壮族自治区南宁市', '广西壮族自治区南宁市'],
    [cleanName, '张三—', '张三'],
    [cleanName, '－李四', '李四'],
    [cleanName, '阿依·买买提', '阿依·买买提'],
    [cleanAuthority, '厦门市公安局思明分司', '厦门市公安局思明分局'],
    [cleanAuthority, '大方县公安司', '大方县公安局'],
    [cleanAuthority, '上海市公安局司法分局', '上海市公安局司法分局'],
    [cleanAuthority, '#海口市公安局龙华区分局', '海口市公安局龙华区分局'],
    [cleanAuthority, '平邑县公安局028.07.21', '平邑县公安局'],
    [cleanAuthority, '鱼重庆市公安局渝中区分局', '重庆市公安局渝中区分局'], // a stray mark before a city's bureau
    [cleanAuthority, '聚明作公安商五学分局', '聚明作公安局五学分局'], // every authority is a 公安局 or under one
    [cleanAuthority, '公安县公安局', '公安县公安局'],
    [cleanAuthority, '上海市公安局浦东分局', '上海市公安局浦东分局'],
    [cleanAuthority, '发机关武汉市公安局武昌分局', '武汉市公安局武昌分局'], // the caption's end read with the value
    [cleanAuthority, '签发机关平邑县公安局', '平邑县公安局'],
    [cleanAuthority, '关岭县公安局', '关岭县公安局'],
  ];
  for (const [fn, input, want] of cases) assert.equal(fn(input), want, `${fn.name}(${input})`);
  const dates = [
    ['2013.09.20-2023.09.20', ['20130920', '20230920']],
    ['2013.09.20-2028.09.20', ['20130920', '20280920']], // 15 years is no term, but 2018 or 2023 is misread: kept
    ['2013.09.31-2023.09.21', ['20130921', '20230921']], // no 31 September: the expiry's day
    ['2018.09.20-2023.09.20', ['20180920', '20230920']], // a five-year card
    ['2013.09.20-2023.09.28', ['20130920', '20230928']], // either day may be the misread one: kept
    ['2013.02.30-2023.02.20', ['20130220', '20230220']], // no 30 February
    ['2013.09.20-长期', ['20130920', '长期']],
    ['2017.06.23-2127.06.23', ['20170623', '20270623']], // an issue in 2117 is no reading: the expiry's year
    ['2006.02.122026.02.12', ['20060212', '20260212']], // the dash lost
    ['2007.06.23-227.06.23', ['20070623', '20270623']], // a digit lost: only 2027 leaves 227
    ['205.06.23-2010.06.23', ['20050623', '20100623']], // only 2005 leaves 205
    ['200.06.23-2010.06.23', ['2000623', '20100623']], // 2000 and 2005 both leave 200: kept as read
    ['2006.02.12026..12', ['20060212', '20260212']], // dash and month lost: only 2026 holds 0,2,6,1,2
    ['2006.02.12-2..12', ['20060212', '212']], // too little left to tell
  ];
  for (const [text, want] of dates) assert.deepEqual(parseValidity(text, new Date(2026, 11, 12)), want, text);
});
