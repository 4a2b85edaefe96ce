'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { readName } = require('../src/names');
const { readEthnic, readAddress, readAuthority } = require('../src/idcard');
const { keepSteps } = require('../src/recognize');

// a read character: its best reading first, then runner-ups
const ch = (...top) => ({ ch: top[0][0], prob: top[0][1], top });

test('name: runner-ups chosen by what names are made of', () => {
  const cases = [
    // [why, characters, 民族, expected]
    [
      'a look-alike that is no surname gives way to one that is',
      [ch(['洗', 0.936], ['冼', 0.014], ['先', 0.013]), ch(['桂', 0.98])],
      '汉',
      '冼桂',
    ],
    [
      'a surname read surely stays, however rare its runner-up',
      [ch(['元', 0.993], ['π', 0.001], ['开', 0.001]), ch(['宏', 1])],
      '汉',
      '元宏',
    ],
    [
      'a non-surname read surely stays when no surname is near',
      [ch(['洗', 0.999], ['冼', 0.0001]), ch(['桂', 0.98])],
      '汉',
      '洗桂',
    ],
    [
      'a grammatical word gives way to a close name character',
      [ch(['何', 0.997]), ch(['或', 0.586], ['彧', 0.381], ['載', 0.005])],
      '汉',
      '何彧',
    ],
    [
      'a name character stays against a grammatical runner-up',
      [ch(['姚', 0.99]), ch(['涵', 1]), ch(['彧', 0.645], ['或', 0.308])],
      '汉',
      '姚涵彧',
    ],
    [
      'a dash among name characters gives way to 一',
      [ch(['毛', 1]), ch(['韬', 1]), ch(['—', 0.6], ['一', 0.3])],
      '汉',
      '毛韬一',
    ],
    [
      'a runner-up that is no character is never taken',
      [ch(['毛', 1]), ch(['—', 0.6], ['.', 0.3], ['一', 0.05])],
      '汉',
      '毛一',
    ],
    [
      'transliterated names (with a dot) have no surname place',
      [ch(['阿', 0.9], ['何', 0.08]), ch(['不', 0.95]), ch(['·', 0.99]), ch(['艾', 0.99])],
      '汉',
      '阿不·艾',
    ],
    [
      'nor do names of groups that go without surnames',
      [ch(['扎', 0.9], ['礼', 0.05], ['孔', 0.03]), ch(['西', 0.99])],
      '藏',
      '扎西',
    ],
    [
      'the same name of a 汉 card does take the surname',
      [ch(['扎', 0.9], ['礼', 0.05], ['孔', 0.03]), ch(['西', 0.99])],
      '汉',
      '孔西',
    ],
  ];
  for (const [why, chars, ethnic, want] of cases) assert.equal(readName(chars, { ethnic }), want, why);
  assert.equal(readName([]), '');
});

// A line whose model output is given step by step as { character: probability } (the rest of
// each step blank), as rows of a field holding the line's characters after `skip` of them.
function modelRows(steps, skip = 0) {
  const classes = [...new Set(steps.flatMap((st) => Object.keys(st)))];
  const C = classes.length + 1;
  const classOf = new Map(classes.map((k, i) => [k, i + 1]));
  const probs = new Float32Array(steps.length * C);
  const chars = [];
  steps.forEach((st, t) => {
    let rest = 1;
    let best = null;
    for (const [k, v] of Object.entries(st)) {
      probs[t * C + classOf.get(k)] = v;
      rest -= v;
      if (!best || v > best[1]) best = [k, v];
    }
    probs[t * C] = rest;
    if (!best || best[1] <= rest) return;
    const last = chars[chars.length - 1];
    if (last && last.ch === best[0] && last.t1 === t - 1)
      last.t1 = t; // one character over two steps
    else chars.push({ ch: best[0], prob: best[1], t0: t, t1: t, t });
  });
  const line = { chars, ctc: { steps: keepSteps(probs, steps.length, C), classOf } };
  return [{ items: chars.slice(skip).map((c) => ({ c, line })) }];
}

// "民族<value>": the field's characters are those after 族.
function ethnicRows(steps) {
  const [row] = modelRows(steps);
  return [{ items: row.items.slice(row.items.findIndex((p) => p.c.ch === '族') + 1) }];
}

test('民族: every group scored against the model output when the reading is none of them', () => {
  const faint = { 伦: 1e-5, 仡: 1e-6 };
  const cases = [
    // a dropped first character the model barely named (仡 0.001 under 伦 0.2); 仫, the other
    // group ending in 佬, is not in the model's list at all
    ['仡佬', [{ 民: 0.99 }, {}, { 族: 0.99 }, {}, { 伦: 0.2, 仡: 0.001 }, {}, { 佬: 0.99 }, {}]],
    // a dropped middle character
    ['维吾尔', [{ 民: 0.99 }, { 族: 0.99 }, {}, { 维: 0.9 }, { 吾: 0.3 }, { 尔: 0.95 }, {}]],
    // a reading that is a group stays as read
    ['汉', [{ 民: 0.99 }, { 族: 0.99 }, {}, { 汉: 0.99 }, {}]],
    ['土家', [{ 民: 0.99 }, { 族: 0.99 }, { 土: 0.98 }, {}, { 家: 0.97 }, faint]],
  ];
  for (const [want, steps] of cases) assert.equal(readEthnic(ethnicRows(steps)), want, want);
  // without the model output, the closest name by characters
  const rows = ethnicRows([{ 族: 0.99 }, { 维: 0.9 }, { 尔: 0.95 }]);
  delete rows[0].items[0].line.ctc;
  assert.equal(readEthnic(rows), '维吾尔');
  assert.equal(readEthnic([]), '');
});

// Each character read surely, one step apart, except where a step is given.
const surely = (text, at = {}) => [...text].flatMap((c, i) => [at[i] ?? { [c]: 0.99 }, {}]);

test('住址: the province and the prefecture (in a municipality the district) are read against their lists', () => {
  const cases = [
    // a look-alike the model was unsure of (乌 0.75, 岛 0.13): Qingdao is Shandong's
    ['the prefecture', surely('山东省青乌市市南区', { 4: { 乌: 0.75, 岛: 0.13 } }), '山东省青岛市市南区'],
    // 藏 dropped and 自 read as 白 on a blurred line
    [
      'the province',
      [
        { 西: 0.99 },
        {},
        { 白: 0.6, 藏: 0.3 },
        { 白: 0.5, 自: 0.4 },
        {},
        { 治: 0.99 },
        {},
        { 区: 0.99 },
        {},
        ...surely('拉萨市城关区'),
      ],
      '西藏自治区拉萨市城关区',
    ],
    // a county-level city read surely is no prefecture, and stays
    ['a name not listed', surely('江苏省昆山市玉山镇', { 4: { 山: 0.999, 明: 0.0002 } }), '江苏省昆山市玉山镇'],
    ['a stray character before the province', surely('口广西壮族自治区南宁市'), '广西壮族自治区南宁市'],
    ['a municipality goes on with its district', surely('天津市和平区'), '天津市和平区'],
    ['a district misread', surely('重庆市海中区解放碑', { 3: { 海: 0.6, 渝: 0.3 } }), '重庆市渝中区解放碑'],
    [
      "a city's district misread",
      surely('云南省昆明市五学区翠湖路', { 7: { 学: 0.6, 华: 0.3 } }),
      '云南省昆明市五华区翠湖路',
    ],
    ['a county of that city, read surely', surely('云南省昆明市宜良县匡远镇'), '云南省昆明市宜良县匡远镇'],
    // the city lost, but for its 市, or whole: the district names it
    ['a city lost', surely('贵州省市南明区新华街道'), '贵州省贵阳市南明区新华街道'],
    ['a city lost whole', surely('贵州省南明区新华街道'), '贵州省贵阳市南明区新华街道'],
    ['no district to name it', surely('贵州省市新华街道'), '贵州省市新华街道'],
  ];
  for (const [why, steps, want] of cases) assert.equal(readAddress(modelRows(steps)), want, why);
  assert.equal(readAddress([]), '');
});

test('签发机关: the city of a branch bureau, and the district it is named after, are read against their lists', () => {
  const cases = [
    // 拉萨 read as 投护 on a small picture, the model naming 拉 and 萨 second
    [
      'a city misread',
      surely('投护市公安局城关分局', { 0: { 投: 0.6, 拉: 0.3 }, 1: { 护: 0.5, 萨: 0.2 } }),
      '拉萨市公安局城关分局',
    ],
    // a county-level city's branch, read surely, stays
    ['a city not listed', surely('昆山市公安局玉山分局', { 1: { 山: 0.999, 明: 0.0002 } }), '昆山市公安局玉山分局'],
    // a county's bureau has no branch: its county is not looked up
    ['a county bureau', surely('大方县公安局'), '大方县公安局'],
    // …but its name ends as a county-level division's does: 县 read as 具 on a blurred line
    ['a county bureau misread', surely('扶沟具公安局', { 2: { 具: 0.65, 县: 0.31 } }), '扶沟县公安局'],
    ['a bureau named otherwise, read surely', surely('第八师公安局'), '第八师公安局'],
    ['a stray mark before the city', surely('鱼重庆市公安局渝中区分局'), '重庆市公安局渝中区分局'],
    // a municipality's branch is one of its districts, named in full or without 区
    ['a district misread', surely('重庆市公安局海中区分局', { 6: { 海: 0.6, 渝: 0.3 } }), '重庆市公安局渝中区分局'],
    ['a district without 区', surely('北京市公安局朝阳分局'), '北京市公安局朝阳分局'],
    ['a branch not named for a district, read surely', surely('上海市公安局水上分局'), '上海市公安局水上分局'],
    [
      "a city's branch misread",
      surely('乌鲁木齐市公安局夫山分局', { 8: { 夫: 0.6, 天: 0.3 } }),
      '乌鲁木齐市公安局天山分局',
    ],
    ["the 市公 of a city's bureau lost", surely('武汉安局武昌分局'), '武汉市公安局武昌分局'],
    ["the 市公 of a city's bureau misread", surely('武汉开华安局武昌分局'), '武汉市公安局武昌分局'],
  ];
  for (const [why, steps, want] of cases) assert.equal(readAuthority(modelRows(steps)), want, why);
  assert.equal(readAuthority([]), '');
});
