#!/usr/bin/env node
'use strict';
// Does each photo rule earn its place? Every rule is taken out in turn (a copy of src/ with the
// rule's line changed, under the system's temporary folder), and the pictures are read without
// it, per condition of each picture set: fronts whose names the recogniser can spell with every
// field right, and backs with every field right. A rule that helps on the development photos but
// not on a set drawn otherwise fits those pictures, not cards.
//
//   node bench/rules.js [--photos ../shared/photos] [--photos2 /tmp/photos2] [--per N]
//                       [--only rule1,rule2]
//
// A rule's line that is no longer found is an error: the list below follows the code.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const args = process.argv.slice(2);
const opt = (name, dflt) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : dflt;
};
const SHARED = path.join(__dirname, '..', '..', '..', 'shared');
const SETS = [path.resolve(opt('--photos', path.join(SHARED, 'photos')))];
if (opt('--photos2', '')) SETS.push(path.resolve(opt('--photos2', '')));
const PER = Number(opt('--per', 0));
const ONLY = opt('--only', '');

// [name, file, the rule's text, the text without the rule]
const RULES = [
  ['all rules', null],
  [
    'edge thresholds 50/150 (not 20/60)',
    'card.js',
    'cv.Canny(small, edges, 50, 150)',
    'cv.Canny(small, edges, 20, 60)',
  ],
  ['thicker second closing', 'card.js', 'const CLOSING_SIZES = [3, 7];', 'const CLOSING_SIZES = [3];'],
  ['outline follows the text', 'card.js', 'const TEXT_SLACK = 6;', 'const TEXT_SLACK = 91;'],
  ['the card inside an outline around it', 'card.js', 'const NESTED_AREA = 0.8;', 'const NESTED_AREA = 0;'],
  ['flattened lines run level', 'engine.js', 'if (!linesLevel(flatBoxes)) continue;', ''],
  ['small cards enlarged to 720', 'card.js', 'Math.max(720, Math.min(960, long))', 'Math.min(960, long)'],
  [
    'a card on its side detected again',
    'engine.js',
    'standsOnSide(quad) ? await this.detect(pixelsOf(this.cv, flat.img)) : flatBoxes',
    'flatBoxes',
  ],
];

// Reads every picture of `sets` with the engine of the copy in `dir`; prints one JSON line of
// counts per condition.
const CHILD = `
  const fs = require('node:fs'), path = require('node:path');
  const [dir, per, ...sets] = process.argv.slice(1);
  const { Engine, modelPaths } = require(path.join(dir, 'engine'));
  const { decodePicture } = require(path.join(dir, 'decode'));
  const { recognitionOf, idcardAnswer } = require(path.join(dir, 'answers'));
  const FRONT = ['姓名', '性别', '民族', '出生', '住址', '公民身份号码'], BACK = ['签发机关', '签发日期', '失效日期'];
  const keys = new Set(fs.readFileSync(modelPaths().keys, 'utf8').split(/\\r?\\n/));
  (async () => {
    const engine = await Engine.load();
    const out = {};
    for (const [n, root] of sets.entries())
      for (const cond of fs.readdirSync(root).filter((d) => fs.statSync(path.join(root, d)).isDirectory()).sort()) {
        const c = (out[(n ? '2:' : '') + cond] = { fronts: 0, frontsRight: 0, backs: 0, backsRight: 0 });
        let files = fs.readdirSync(path.join(root, cond)).filter((f) => f.endsWith('.jpg')).sort();
        if (Number(per)) files = files.filter((f) => Number(f.match(/(\\d+)\\./)[1]) < Number(per) / 2);
        for (const f of files) {
          const truth = JSON.parse(fs.readFileSync(path.join(root, cond, f.replace(/\\.jpg$/, '.json')), 'utf8'));
          if (truth.side === 'front' && ![...truth.fields['姓名']].every((ch) => keys.has(ch))) continue;
          let r;
          try {
            const img = await decodePicture(fs.readFileSync(path.join(root, cond, f)));
            r = idcardAnswer(recognitionOf(await engine.read(img, { side: truth.side })), truth.side, {});
          } catch (e) {
            r = { error_code: e.code };
          }
          const right = (truth.side === 'front' ? FRONT : BACK).every((k) => (r.words_result?.[k]?.words ?? '') === truth.fields[k]);
          if (truth.side === 'front') { c.fronts++; c.frontsRight += right; } else { c.backs++; c.backsRight += right; }
        }
      }
    console.log(JSON.stringify(out));
  })();
`;

// A copy of the service's src/ (with node_modules linked beside it, as in the service) whose
// rule's line is changed; answers the copy's folder.
function copyWithout(rule) {
  const src = path.join(__dirname, '..', 'src');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'yanming-rule-'));
  fs.mkdirSync(path.join(dir, 'src'));
  for (const f of fs.readdirSync(src)) fs.copyFileSync(path.join(src, f), path.join(dir, 'src', f));
  fs.symlinkSync(path.join(__dirname, '..', 'node_modules'), path.join(dir, 'node_modules'));
  if (rule[1]) {
    const file = path.join(dir, 'src', rule[1]);
    const text = fs.readFileSync(file, 'utf8');
    if (!text.includes(rule[2])) throw new Error(`${rule[0]}: "${rule[2]}" is no longer in ${rule[1]}`);
    fs.writeFileSync(file, text.replace(rule[2], rule[3]));
  }
  return dir;
}

function main() {
  const results = [];
  for (const rule of RULES.filter((r) => !ONLY || r[1] === null || ONLY.split(',').includes(r[0]))) {
    const dir = copyWithout(rule);
    try {
      const r = spawnSync(process.execPath, ['-e', CHILD, path.join(dir, 'src'), String(PER), ...SETS], {
        encoding: 'utf8',
        env: { ...process.env, ORT_DISABLE_TELEMETRY: '1' },
        maxBuffer: 1 << 24,
      });
      if (r.status !== 0) throw new Error(`${rule[0]}: ${r.stderr}`);
      results.push([rule[0], JSON.parse(r.stdout.trim().split('\n').pop())]);
      process.stderr.write(`${rule[0]} done\n`);
    } finally {
      fs.unlinkSync(path.join(dir, 'node_modules'));
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
  const conds = Object.keys(results[0][1]);
  const pct = (a, b) => (b ? `${Math.round((100 * a) / b)}%` : '-');
  console.log('spellable fronts right / backs right, per condition; "2:" the second set');
  console.log(`| without | ${conds.join(' | ')} |`);
  console.log(`|---|${conds.map(() => '---').join('|')}|`);
  for (const [name, r] of results)
    console.log(
      `| ${name} | ${conds.map((c) => `${pct(r[c].frontsRight, r[c].fronts)} / ${pct(r[c].backsRight, r[c].backs)}`).join(' | ')} |`,
    );
}

main();
