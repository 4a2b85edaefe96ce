'use strict';
// Desk keys: when the service serves an office, each desk has its own client id and secret
// instead of the one key compiled into the program, so one desk can be named in the logs and
// revoked without touching the others. The keys file holds one desk per line as a JSON object:
//   {"client_id":"…","secret_hash":"scrypt$…","name":"前台一","revoked":false}
// Blank lines and lines starting with # are skipped. Only a hash of each secret is kept, so the
// file can be read by the service user without handing out the secrets.

const crypto = require('node:crypto');
const { promisify } = require('node:util');

const scrypt = promisify(crypto.scrypt);

// Client ids go into tokens and are sent unencoded by the program: letters and digits only.
const CLIENT_ID_RE = /^[A-Za-z0-9]{8,64}$/;
const SCRYPT = { N: 16384, r: 8, p: 1, keylen: 32 };
const HASH_RE = /^scrypt\$(\d+)\$(\d+)\$(\d+)\$([A-Za-z0-9_-]{16,})\$([A-Za-z0-9_-]{32,})$/;
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

function randomText(length) {
  let s = '';
  for (let i = 0; i < length; i++) s += ALPHABET[crypto.randomInt(ALPHABET.length)];
  return s;
}

async function hashSecret(secret, salt = crypto.randomBytes(16)) {
  const { N, r, p, keylen } = SCRYPT;
  const hash = await scrypt(secret, salt, keylen, { N, r, p, maxmem: 64 * 1024 * 1024 });
  return `scrypt$${N}$${r}$${p}$${salt.toString('base64url')}$${hash.toString('base64url')}`;
}

async function secretMatches(secret, stored) {
  const m = HASH_RE.exec(stored);
  if (!m || typeof secret !== 'string') return false;
  const [, N, r, p, salt, hash] = m;
  const want = Buffer.from(hash, 'base64url');
  const got = await scrypt(secret, Buffer.from(salt, 'base64url'), want.length, {
    N: Number(N),
    r: Number(r),
    p: Number(p),
    maxmem: 64 * 1024 * 1024,
  });
  return crypto.timingSafeEqual(got, want);
}

// A new desk: the credentials to put into the desk's settings, and the line for the keys file.
async function newDesk(name) {
  if (!checkName(name)) throw new Error('a desk name is 1 to 64 printable characters');
  const clientId = randomText(24);
  const secret = randomText(32);
  const entry = { client_id: clientId, secret_hash: await hashSecret(secret), name, revoked: false };
  return { clientId, secret, line: JSON.stringify(entry) };
}

function checkName(name) {
  return typeof name === 'string' && name.trim() !== '' && name.length <= 64 && !/[\u0000-\u001f\u007f]/.test(name);
}

// Parses the keys file. Answers Map(client id -> { name, secretHash, revoked }); throws an Error
// naming the line of the first fault, so that a damaged file never half-applies.
function parseDesks(text) {
  const desks = new Map();
  const names = new Set();
  text.split(/\r?\n/).forEach((raw, i) => {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) return;
    const where = `line ${i + 1}`;
    let e;
    try {
      e = JSON.parse(line);
    } catch {
      throw new Error(`${where}: not a JSON object`);
    }
    if (!e || typeof e !== 'object' || Array.isArray(e)) throw new Error(`${where}: not a JSON object`);
    if (!CLIENT_ID_RE.test(e.client_id ?? '')) throw new Error(`${where}: client_id must be 8 to 64 letters or digits`);
    if (!HASH_RE.test(e.secret_hash ?? ''))
      throw new Error(`${where}: secret_hash is not a scrypt hash (make one with --new-desk)`);
    if (!checkName(e.name)) throw new Error(`${where}: name must be 1 to 64 printable characters`);
    if (e.revoked !== undefined && typeof e.revoked !== 'boolean')
      throw new Error(`${where}: revoked must be true or false`);
    if (desks.has(e.client_id)) throw new Error(`${where}: client_id ${e.client_id} appears twice`);
    // The name is what the logs show: two desks under one name could not be told apart.
    if (names.has(e.name)) throw new Error(`${where}: name ${e.name} appears twice`);
    names.add(e.name);
    desks.set(e.client_id, { name: e.name, secretHash: e.secret_hash, revoked: e.revoked === true });
  });
  return desks;
}

function activeDesks(desks) {
  let n = 0;
  for (const d of desks.values()) if (!d.revoked) n++;
  return n;
}

module.exports = { parseDesks, activeDesks, hashSecret, secretMatches, newDesk, CLIENT_ID_RE };
