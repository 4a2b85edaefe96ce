#!/usr/bin/env node
'use strict';
// How the identity-card answer marks what it could not read, and how it reads pages with both
// sides. Every picture of the given folders (with a truth file beside it, as the development
// sets have) goes through the identity-card operation with probability=true, in this process.
// Prints, over all fields: those whose true value holds a character outside the model's list,
// how many of them lost a character (read shorter) and how many of those are marked
// (probability.min 0), the fields read right yet marked (false marks) and those read wrong and
// marked. A pages folder (--pages, truth files with `sides`) is read once per side: sides read
// right, and the other side reported; on the pictures of one card, no other card should be.
//
//   node bench/marks.js [--pages ../shared/stacks/pages] DIR...

const fs = require('node:fs');
const path = require('node:path');
const { Engine, modelPaths } = require('../src/engine');
const { decodePicture } = require('../src/decode');
const { recognitionOf, idcardAnswer } = require('../src/answers');

const args = process.argv.slice(2);
const pagesAt = args.indexOf('--pages');
const PAGES = pagesAt >= 0 ? args.splice(pagesAt, 2)[1] : null;
const DIRS = args;
const KEYS = new Set(fs.readFileSync(modelPaths().keys, 'utf8').split('\n'));
const unlisted = (text) => [...text].some((ch) => /\p{Script=Han}/u.test(ch) && !KEYS.has(ch));

const pictures = (dir) =>
  fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.jpg') && fs.existsSync(path.join(dir, f.replace(/\.jpg$/, '.json'))))
    .sort()
    .map((f) => path.join(dir, f));
const truthOf = (file) => JSON.parse(fs.readFileSync(file.replace(/\.jpg$/, '.json')));

async function answer(engine, file, side) {
  const img = await decodePicture(fs.readFileSync(file));
  return idcardAnswer(recognitionOf(await engine.read(img, { side })), side, { probability: true });
}

async function main() {
  const engine = await Engine.load();
  const n = {
    pictures: 0,
    strayOther: 0,
    fields: 0,
    unlisted: 0,
    lost: 0,
    lostMarked: 0,
    rightMarked: 0,
    wrong: 0,
    wrongMarked: 0,
  };
  for (const file of DIRS.flatMap(pictures)) {
    const { side, fields } = truthOf(file);
    if (!side) continue;
    const a = await answer(engine, file, side);
    n.pictures++;
    if (a.other_side_card) {
      n.strayOther++;
      console.log(`other   ${file}: ${JSON.stringify(a.other_side_card)}`);
    }
    for (const [name, f] of Object.entries(a.words_result)) {
      const truth = String(fields[name] ?? '');
      const marked = f.probability.min === 0;
      n.fields++;
      if (unlisted(truth)) n.unlisted++;
      if ([...f.words].length < [...truth].length) {
        n.lost++;
        if (marked) n.lostMarked++;
      }
      if (f.words === truth) n.rightMarked += marked ? 1 : 0;
      else {
        n.wrong++;
        n.wrongMarked += marked ? 1 : 0;
        if (marked) console.log(`marked  ${file} ${name}: ${truth} -> ${f.words}`);
      }
      if (f.words === truth && marked) console.log(`FALSE   ${file} ${name}: ${truth}`);
    }
  }
  if (n.fields) {
    console.log(`pictures of one card ${n.pictures}, another card reported on ${n.strayOther}`);
    console.log(`fields ${n.fields}; with a character outside the model's list ${n.unlisted}`);
    console.log(`read with a character lost ${n.lost}, of them marked ${n.lostMarked}`);
    console.log(`read wrong ${n.wrong}, of them marked ${n.wrongMarked}; read right yet marked ${n.rightMarked}`);
  }
  if (PAGES) {
    let sides = 0,
      right = 0,
      told = 0;
    for (const file of pictures(PAGES)) {
      const truth = truthOf(file).sides;
      for (const side of Object.keys(truth)) {
        const a = await answer(engine, file, side);
        sides++;
        const read = Object.entries(truth[side]).every(([k, v]) => a.words_result[k]?.words === v);
        if (read && a.image_status === 'normal') right++;
        else console.log(`page    ${file} ${side}: ${a.image_status} ${JSON.stringify(a.words_result)}`);
        const other = Object.keys(truth).find((s) => s !== side);
        if (other && a.other_side_card?.side === other) told++;
      }
    }
    console.log(`page sides ${sides}: read right ${right}, other side reported ${told}`);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
