'use strict';
// What is known about a name before it is read, used to choose among the recogniser's runner-ups
// for each character of 姓名: a Han name opens with a surname, and a few characters (grammatical
// words, ill-omened ones, anything not Han) are never given to a child. The recogniser is unsure
// exactly between look-alikes (洗/冼, 或/彧), and there this knowledge decides.

// Single surnames: the Hundred Family Surnames with the common modern ones it lacks (冼, 覃,
// 肖, 付, 闫 ...). Whatever is missing here is still read as the recogniser reads it, unless a
// listed surname is among its runner-ups.
const SINGLE_SURNAMES =
  '赵钱孙李周吴郑王冯陈褚卫蒋沈韩杨朱秦尤许何吕施张孔曹严华金魏陶姜戚谢邹喻柏水窦章云苏潘葛奚' +
  '范彭郎鲁韦昌马苗凤花方俞任袁柳酆鲍史唐费廉岑薛雷贺倪汤滕殷罗毕郝邬安常乐于时傅皮卞齐康伍余' +
  '元卜顾孟平黄和穆萧尹姚邵湛汪祁毛禹狄米贝明臧计伏成戴谈宋茅庞熊纪舒屈项祝董梁杜阮蓝闵席季麻' +
  '强贾路娄危江童颜郭梅盛林刁钟徐邱骆高夏蔡田樊胡凌霍虞万支柯昝管卢莫经房裘缪干解应宗丁宣贲邓' +
  '郁单杭洪包诸左石崔吉钮龚程嵇邢滑裴陆荣翁荀羊於惠甄曲家封芮羿储靳汲邴糜松井段富巫乌焦巴弓牧' +
  '隗山谷车侯宓蓬全郗班仰秋仲伊宫宁仇栾暴甘钭厉戎祖武符刘景詹束龙叶幸司韶郜黎蓟薄印宿白怀蒲邰' +
  '从鄂索咸籍赖卓蔺屠蒙池乔阴胥能苍双闻莘党翟谭贡劳逄姬申扶堵冉宰郦雍郤璩桑桂濮牛寿通边扈燕冀' +
  '郏浦尚农温别庄晏柴瞿阎充慕连茹习宦艾鱼容向古易慎戈廖庾终暨居衡步都耿满弘匡国文寇广禄阙东欧' +
  '殳沃利蔚越夔隆师巩厍聂晁勾敖融冷訾辛阚那简饶空曾毋沙乜养鞠须丰巢关蒯相查后荆红游竺权逯盖益' +
  '桓公晋楚闫法汝鄢涂钦岳帅缑亢况郈有琴商牟佘佴伯赏墨哈谯笪年爱阳佟言福' +
  '冼亓付覃肖代兰邸谌揭粟练禤綦郇迟母植麦区战矫占初修遇隋栗苑衣展旷虎门檀木种朴仝敬庹苟兀靖' +
  '信丛么冒逢过撖原问铁贵卿刀续酒拜来尉';

// Compound surnames; only their first character matters for the first place of the name.
const COMPOUND_SURNAMES = [
  '欧阳',
  '司马',
  '上官',
  '诸葛',
  '东方',
  '皇甫',
  '尉迟',
  '公孙',
  '令狐',
  '慕容',
  '夏侯',
  '端木',
  '轩辕',
  '长孙',
  '宇文',
  '司徒',
  '司空',
  '西门',
  '南宫',
  '呼延',
  '独孤',
  '万俟',
  '闻人',
  '赫连',
  '澹台',
  '公冶',
  '宗政',
  '濮阳',
  '淳于',
  '单于',
  '太叔',
  '申屠',
  '仲孙',
  '钟离',
  '鲜于',
  '闾丘',
  '亓官',
  '司寇',
  '仉督',
  '子车',
  '颛孙',
  '巫马',
  '公西',
  '漆雕',
  '乐正',
  '壤驷',
  '公良',
  '拓跋',
  '夹谷',
  '宰父',
  '谷梁',
  '段干',
  '百里',
  '东郭',
  '南门',
  '羊舌',
  '微生',
  '梁丘',
  '左丘',
  '东门',
  '第五',
  '完颜',
  '纳兰',
];

const SURNAME_FIRST = new Set([...SINGLE_SURNAMES, ...COMPOUND_SURNAMES.map((s) => s[0])]);

// Characters no parent gives: grammatical words, pronouns, ill-omened characters.
const NEVER_GIVEN = new Set([
  ...'或的了着吗呢吧啊呀哦嘛哪啦被把这们个些你我他她它',
  ...'死亡尸屎尿屁病痛疾癌瘟鬼魔妖毒恶贱贫穷灾祸殃凶杀哭泣衰败坏腐烂臭粪坟墓棺葬丧惨骗盗贼奸淫蠢笨傻呆蛆',
]);

// Groups whose members' names are mostly transliterations without a Han surname.
const NO_SURNAME_GROUPS = new Set([
  '藏',
  '维吾尔',
  '哈萨克',
  '柯尔克孜',
  '塔吉克',
  '乌孜别克',
  '塔塔尔',
  '俄罗斯',
  '门巴',
  '珞巴',
  '蒙古',
]);

// How much less likely a reading is taken to be than a listed surname (first place) or an
// ordinary name character (other places). The recogniser's runner-up for a look-alike it cannot
// tell apart sits near 1 % (洗 0.94 / 冼 0.014); for a character it reads surely, far below.
const ODDS_NOT_SURNAME = 0.005;
const ODDS_NOT_GIVEN = 0.05;

const HAN = /^\p{Script=Han}$/u;
const DOT = /^[·•・･∙⋅.-]$/;

const surnameWeight = (ch) => (SURNAME_FIRST.has(ch) ? 1 : ODDS_NOT_SURNAME);
const givenWeight = (ch) =>
  HAN.test(ch) ? (NEVER_GIVEN.has(ch) ? ODDS_NOT_GIVEN : 1) : DOT.test(ch) ? 1 : ODDS_NOT_GIVEN;

// The best of a character's candidates ([[ch, prob], ...], best first) under a weight.
function choose(c, weight) {
  const cands = c.top && c.top.length ? c.top : [[c.ch, c.prob ?? 1]];
  let best = c.ch,
    bestScore = -1;
  for (const [ch, p] of cands) {
    if (ch !== c.ch && !HAN.test(ch)) continue; // a runner-up must be a real character
    const s = p * weight(ch);
    if (s > bestScore) {
      bestScore = s;
      best = ch;
    }
  }
  return best;
}

// The name read from its characters (each { ch, prob, top }), left to right. `ethnic` is the
// card's 民族: the surname rule is left out for groups that mostly go without surnames, and for
// transliterated names (those with a middle dot).
function readName(chars, { ethnic = '' } = {}) {
  const out = [];
  const dotted = chars.some((c) => DOT.test(c.ch));
  const withSurname = !dotted && !NO_SURNAME_GROUPS.has(ethnic);
  let first = true;
  for (const c of chars) {
    if (first && HAN.test(c.ch)) {
      first = false;
      if (withSurname) {
        out.push(choose(c, surnameWeight));
        continue;
      }
    }
    out.push(choose(c, givenWeight));
  }
  return out.join('');
}

module.exports = { readName, SURNAME_FIRST };
