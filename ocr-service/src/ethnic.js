'use strict';
// The ethnic group: one of the 56 groups (or 穿青人), read against the list of them with the
// model's own output.

const { ctcLabelScore } = require('./recognize');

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

function matchEthnic(s) {
  s = s.replace(/族$/, '');
  if (ETHNIC_GROUPS.includes(s)) return s;
  if (!s) return s;
  // the group sharing most characters with the reading, longer names breaking ties toward length
  let best = null,
    bestScore = 0;
  for (const group of ETHNIC_GROUPS) {
    let common = 0;
    for (const ch of group) if (s.includes(ch)) common++;
    const score = common / Math.max(group.length, s.length);
    if (score > bestScore) {
      bestScore = score;
      best = group;
    }
  }
  return bestScore >= 0.5 ? best : s;
}

// The 民族 value from the model's own output: when the greedy reading is not a group's name (a
// character dropped or misread, or one the model cannot name at all, like 仫), every group's
// name is scored against the steps of its line between the neighbouring characters outside the
// field, and the likeliest wins. Without the model's output, the closest name by characters.
function readEthnic(rows) {
  const items = rows.flatMap((row) => row.items);
  // no group's name begins with a caption character: one there is the caption's end
  while (items.length && /[民族]/.test(items[0].c.ch)) items.shift();
  const reading = items
    .map((item) => item.c.ch)
    .join('')
    .replace(/\s+/g, '')
    .replace(/族$/, '');
  if (!reading || ETHNIC_GROUPS.includes(reading)) return reading;
  const line = items[0].line;
  const ctc = line && line.ctc;
  if (!ctc) return matchEthnic(reading);
  const at = items
    .filter((item) => item.line === line)
    .map((item) => line.chars.indexOf(item.c))
    .filter((i) => i >= 0);
  if (!at.length) return matchEthnic(reading);
  const i0 = Math.min(...at),
    i1 = Math.max(...at);
  const from = i0 > 0 ? line.chars[i0 - 1].t1 + 1 : 0;
  const to = i1 < line.chars.length - 1 ? line.chars[i1 + 1].t0 - 1 : ctc.steps.T - 1;
  let best = null,
    bestScore = -Infinity;
  for (const group of ETHNIC_GROUPS) {
    // the card prints the bare name, but a reading may run on into a 族
    const score = Math.max(
      ...[group, `${group}族`].map((label) => ctcLabelScore(ctc.steps, from, to, [...label], ctc.classOf)),
    );
    if (score > bestScore) {
      bestScore = score;
      best = group;
    }
  }
  return best ?? matchEthnic(reading);
}

module.exports = { ETHNIC_GROUPS, matchEthnic, readEthnic };
