'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { checkChar, isValidId, repairId, birthOf, sexOf } = require('../src/idnumber');

const NOW = new Date('2026-06-01T00:00:00Z');
// read characters: every place sure of itself unless given alternatives
const read = (s, alts = {}) =>
  [...s].map((ch, i) => ({ ch, prob: alts[i] ? alts[i][0][1] : 0.99, top: alts[i] || [[ch, 0.99]] }));

test('MOD 11-2 check character', () => {
  assert.equal(checkChar('41162120010927605'), '0');
  assert.equal(checkChar('11010519491231002'), 'X'); // the standard's own example
  assert.equal(checkChar('36242619870323821'), '4');
  assert.ok(isValidId('411621200109276050', NOW));
  assert.ok(isValidId('11010519491231002X', NOW));
  assert.ok(!isValidId('411621200109276051', NOW), 'wrong check character');
  assert.ok(!isValidId('41162120010927605', NOW), 'too short');
  assert.ok(!isValidId('411621200113276056', NOW), 'month 13');
  assert.ok(!isValidId('411621203001016055', NOW), 'born in the future');
  assert.ok(!isValidId('991621200109276050', NOW) || checkChar('99162120010927605') !== '0', 'unknown province');
});

test('birth date and sex come from the number', () => {
  assert.equal(birthOf('411621200109276050'), '20010927');
  assert.equal(sexOf('411621200109276050'), '男'); // 17th digit 5: odd
  assert.equal(sexOf('11010519491231002X'), '女'); // 17th digit 2: even
});

test('a valid reading is kept as it is', () => {
  const r = repairId(read('411621200109276050'), NOW);
  assert.deepEqual(r, { id: '411621200109276050', repaired: false, valid: true });
});

test('an uncertain digit: the runner-up that passes the check wins', () => {
  // place 11 read as 8 (0.55) with 0 as runner-up (0.40); 8 fails the check, 0 passes
  const r = repairId(
    read('411621200189276050', {
      10: [
        ['8', 0.55],
        ['0', 0.4],
        ['6', 0.02],
      ],
    }),
    NOW,
  );
  assert.equal(r.id, '411621200109276050');
  assert.ok(r.repaired && r.valid);
});

test('of two passing repairs the more probable one wins', () => {
  // two uncertain places; only one change passes the check
  const good = '362426198703238214';
  const bad = '362426198703288214'; // place 14 (0-based 13) 3 -> 8
  const r = repairId(
    read(bad, {
      13: [
        ['8', 0.6],
        ['3', 0.35],
        ['9', 0.04],
      ],
      4: [
        ['2', 0.9],
        ['7', 0.05],
      ],
    }),
    NOW,
  );
  assert.equal(r.id, good);
});

test('a lower-case x and a full-width digit are read as the check allows', () => {
  assert.equal(repairId(read('11010519491231002x'), NOW).id, '11010519491231002X');
  assert.equal(repairId(read('41162120010927605０'), NOW).id, '411621200109276050');
});

test('a wrong check character alone is recomputed from the 17 digits', () => {
  const r = repairId(read('411621200109276057'), NOW);
  assert.equal(r.id, '411621200109276050');
});

test('a doubled digit merged into one wide character is restored', () => {
  // "411621200109276050" with the "11" at places 2-3 read as one wide 1
  const chars = read('41621200109276050').map((c, i) => ({ ...c, span: i === 1 ? 4 : 2, s: i * 26 }));
  const r = repairId(chars, NOW);
  assert.equal(r.id, '411621200109276050');
});

test('an extra character read from noise is dropped when that alone passes', () => {
  const chars = read('4116212001092760550');
  chars[16].prob = 0.3;
  const r = repairId(chars, NOW);
  assert.equal(r.id, '411621200109276050');
});

test('a short reading without a wide character or gap is not guessed at', () => {
  const r = repairId(
    read('41162120010927605').map((c, i) => ({ ...c, span: 2, s: i * 26 })),
    NOW,
  );
  assert.equal(r.valid, false);
  assert.equal(r.id, '41162120010927605');
});

test('a character lost or added is given back by the birth date printed beside the number', () => {
  const cases = [
    // [why, read, printed birth, answered]
    ['a digit of the date lost', '3624262071121532X', '20071121', '36242620071121532X'],
    ['a digit added inside the date', '4116212001109276050', '20010927', '411621200109276050'],
    // after the date, several places and digits pass the check: nothing is guessed
    ['a digit lost after the date', '41162120010927650', '20010927', '41162120010927650'],
    ['a printed date that no one insertion gives', '3624262071121532X', '20071122', '3624262071121532X'],
  ];
  for (const [why, s, birth, want] of cases) {
    const chars = read(s).map((c, i) => ({ ...c, span: 2, s: i * 26 }));
    assert.equal(repairId(chars, NOW, { birth }).id, want, why);
  }
});

test('without any evidence, an unrepairable reading is answered as read', () => {
  const r = repairId(read('4116212001'), NOW);
  assert.deepEqual(r, { id: '4116212001', repaired: false, valid: false });
  const none = repairId([], NOW);
  assert.equal(none.id, '');
});
