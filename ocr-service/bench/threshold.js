#!/usr/bin/env node
'use strict';
// Where a client should set the probability under which it asks the clerk to check a field. Every
// picture of the given folders (with a truth file beside it, as the development sets have) goes
// through the identity-card operation with probability=true, in this process. For each candidate
// threshold it prints, over all fields: the fields read wrong that a field's probability.min under
// the threshold catches, and the fields read right that it marks for nothing.
//
//   node bench/threshold.js DIR...

const fs = require('node:fs');
const path = require('node:path');
const { Engine } = require('../src/engine');
const { decodePicture } = require('../src/decode');
const { recognitionOf, idcardAnswer } = require('../src/answers');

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

async function main() {
  const engine = await Engine.load();
  const all = [];
  for (const file of process.argv.slice(2).flatMap(pictures)) all.push(...(await fieldsOf(engine, file)));
  const wrong = all.filter((f) => !f.right);
  for (const f of wrong) console.log(`wrong   ${f.file} ${f.name}: ${f.truth} -> ${f.words} (min ${f.min})`);
  console.log(`fields ${all.length}, read wrong ${wrong.length}`);
  console.log('threshold | wrong fields caught | right fields marked');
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
