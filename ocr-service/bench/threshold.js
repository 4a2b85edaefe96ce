#!/usr/bin/env node
'use strict';
// Where a client should set the probability under which it asks the clerk to check a field. Every
// picture of the given folders (with a truth file beside it, as the development sets have) goes
// through the identity-card operation with probability=true, in this process. For each candidate
// threshold it prints, over all fields: the fields read wrong that a field's probability.min under
// the threshold catches, and the fields read right that it marks for nothing. With --general the
// general text operation is asked instead, and its lines are counted against the card's printed
// lines: a client gives a field the lowest figure of the lines it was cut from.
//
//   node bench/threshold.js [--general] DIR...

const fs = require('node:fs');
const path = require('node:path');
const { Engine } = require('../src/engine');
const { decodePicture } = require('../src/decode');
const { recognitionOf, idcardAnswer, generalAnswer } = require('../src/answers');

const THRESHOLDS = [0.5, 0.6, 0.7, 0.75, 0.8, 0.85, 0.9, 0.95];

const pictures = (dir) =>
  fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.jpg') && fs.existsSync(path.join(dir, f.replace(/\.jpg$/, '.json'))))
    .sort()
    .map((f) => path.join(dir, f));

async function fieldsOf(engine, file) {
  const { side, fields } = JSON.parse(fs.readFileSync(file.replace(/\.jpg$/, '.json')));
  if (!side) return [];
  const img = await decodePicture(fs.readFileSync(file));
  const a = idcardAnswer(recognitionOf(await engine.read(img, { side })), side, { probability: true });
  return Object.entries(a.words_result).map(([name, f]) => ({
    file,
    name,
    min: f.probability.min,
    right: f.words === String(fields[name] ?? ''),
    truth: String(fields[name] ?? ''),
    words: f.words,
  }));
}

const bare = (text) => text.replace(/\s/g, '');

// Each answered line, right when the card prints it so.
async function linesOf(engine, file) {
  const { printed_lines: printed } = JSON.parse(fs.readFileSync(file.replace(/\.jpg$/, '.json')));
  if (!printed) return [];
  const img = await decodePicture(fs.readFileSync(file));
  const a = generalAnswer(recognitionOf(await engine.read(img, {})), { probability: true });
  const truth = printed.map(bare);
  // A line the card does not print is a misread card line when it shares most of its characters
  // with one; else it is no card text (a screenshot's window title) and no field is cut from it.
  const nearest = (words) => {
    let best = { line: '', shared: 0 };
    for (const line of truth) {
      const left = [...line];
      let shared = 0;
      for (const ch of words) {
        const at = left.indexOf(ch);
        if (at >= 0) {
          shared++;
          left.splice(at, 1);
        }
      }
      const share = shared / Math.max([...line].length, [...words].length);
      if (share > best.shared) best = { line, shared: share };
    }
    return best;
  };
  return a.words_result
    .map((line) => ({ words: bare(line.words), min: line.probability.min }))
    .map((line) => ({ ...line, near: truth.includes(line.words) ? null : nearest(line.words) }))
    .filter((line) => !line.near || line.near.shared >= 0.5)
    .map((line) => ({
      file,
      name: 'line',
      min: line.min,
      right: !line.near,
      truth: line.near ? line.near.line : line.words,
      words: line.words,
    }));
}

async function main() {
  const engine = await Engine.load();
  const args = process.argv.slice(2);
  const general = args[0] === '--general';
  const readOf = general ? linesOf : fieldsOf;
  const all = [];
  for (const file of args.slice(general ? 1 : 0).flatMap(pictures)) all.push(...(await readOf(engine, file)));
  const wrong = all.filter((f) => !f.right);
  for (const f of wrong) console.log(`wrong   ${f.file} ${f.name}: ${f.truth} -> ${f.words} (min ${f.min})`);
  const unit = general ? 'lines' : 'fields';
  console.log(`${unit} ${all.length}, read wrong ${wrong.length}`);
  console.log(`threshold | wrong ${unit} caught | right ${unit} marked`);
  for (const t of THRESHOLDS) {
    const caught = wrong.filter((f) => f.min < t).length;
    const marked = all.filter((f) => f.right && f.min < t).length;
    console.log(`${t} | ${caught} of ${wrong.length} | ${marked} of ${all.length - wrong.length}`);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
