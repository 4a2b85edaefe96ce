'use strict';
// The HTTP service: the token operation, the two recognition operations and the notice page,
// answered as the cloud answers them. The engine is handed in (a promise of it, so the port can
// be open while the models load), which lets the tests run the request rules without models.

const http = require('node:http');
const os = require('node:os');
const crypto = require('node:crypto');
const config = require('./config');
const { OcrError, errorBody } = require('./errors');
const { makeTokens } = require('./token');
const { decodePicture, checkPicture } = require('./decode');
const { answerOptions, recognitionOf, idcardAnswer, generalAnswer } = require('./answers');
const { noticePage } = require('./notice');
const { logRequest, operationOf } = require('./log');
const { healthAnswer } = require('./health');

// At most `limit` jobs at once; up to `maxQueue` more wait their turn, beyond that a refusal.
class Limiter {
  constructor(limit, maxQueue) {
    this.limit = limit;
    this.maxQueue = maxQueue;
    this.running = 0;
    this.queue = [];
  }

  async run(fn) {
    if (this.running >= this.limit) {
      if (this.queue.length >= this.maxQueue) throw new OcrError(18);
      await new Promise((resolve) => this.queue.push(resolve));
    }
    this.running++;
    try {
      return await fn();
    } finally {
      this.running--;
      const next = this.queue.shift();
      if (next) next();
    }
  }

  // A full queue refuses the next job: the instance is not ready for more work.
  full() {
    return this.running >= this.limit && this.queue.length >= this.maxQueue;
  }
}

// A log id from the whole range of the cloud's (63 bits), as decimal digits: past 2^53 a double
// cannot hold it, so it stays text until it is written into the answer as a JSON number.
function logId() {
  const n = crypto.randomBytes(8).readBigUInt64BE() >> 1n;
  return String(n === 0n ? 1n : n);
}

// The JSON text of an answer, its log_id first and written as the integer it is.
function answerText(body) {
  const { log_id: id, ...rest } = body;
  if (typeof id !== 'string' || !/^\d+$/.test(id)) return JSON.stringify(body);
  const tail = JSON.stringify(rest);
  return tail === '{}' ? `{"log_id":${id}}` : `{"log_id":${id},${tail.slice(1)}`;
}

// Reads the body up to `max` bytes. Answers the Buffer, or null when it was larger.
function readBody(req, max) {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    if (Number.isFinite(declared) && declared > max) {
      resolve(null);
      return;
    }
    const chunks = [];
    let size = 0;
    let over = false;
    req.on('data', (c) => {
      if (over) return;
      size += c.length;
      if (size > max) {
        over = true;
        chunks.length = 0;
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(over ? null : Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// Query string and form body together; the body wins where both name a field. The vendor's
// Node SDK sends its token as "TOKEN?aipSdk=node" (its URL builder appends a second query part),
// which the cloud takes as TOKEN: so does this service. The body's picture (its `image` field),
// hundreds of kilobytes where every other field is a few bytes, stays as the bytes sent, still
// URL-encoded (see imageBytes): it is decoded once, where it lies in the body, not copied into
// text with the whole body first.
function params(url, body) {
  const p = new Map(url.searchParams);
  if (body && body.length) {
    // a leading '?' is no part of the first name, as URLSearchParams reads a form
    for (let from = body[0] === 0x3f ? 1 : 0; from < body.length;) {
      let to = body.indexOf(0x26 /* & */, from);
      if (to < 0) to = body.length;
      const piece = body.subarray(from, to);
      from = to + 1;
      if (piece.length === 0) continue;
      const eq = piece.indexOf(0x3d /* = */);
      const name = eq < 0 ? formText(piece) : formText(piece.subarray(0, eq));
      const value = eq < 0 ? piece.subarray(piece.length) : piece.subarray(eq + 1);
      p.set(name, name === 'image' ? value : formText(value));
    }
  }
  const token = p.get('access_token');
  if (token !== undefined && token.includes('?')) p.set('access_token', token.slice(0, token.indexOf('?')));
  return p;
}

// One name or value of a form, URL-decoded ('+' a space, %XX a byte, the bytes UTF-8).
function formText(bytes) {
  if (bytes.length === 0) return '';
  return new URLSearchParams(`v=${bytes.toString('utf8')}`).get('v');
}

function decodedName(raw) {
  try {
    return decodeURIComponent(raw.replace(/\+/g, ' '));
  } catch {
    return raw;
  }
}

// How long the value of field `name` was as sent in the query string, still URL-encoded (the
// cloud's picture limit counts it so). Undefined when the field was not sent there.
function sentLength(url, name) {
  let length;
  const scan = (text) => {
    for (const piece of text.split('&')) {
      const eq = piece.indexOf('=');
      if (decodedName(eq < 0 ? piece : piece.slice(0, eq)) === name) length = eq < 0 ? 0 : piece.length - eq - 1;
    }
  };
  scan(url.search.slice(1));
  return length;
}

// This service fetches nothing from the network: a picture given by its address is answered as
// the cloud answers an address it cannot download from.
function pictureAddressError(address) {
  if (address.length === 0 || Buffer.byteLength(address) > config.MAX_URL_BYTES) return 282114;
  let u;
  try {
    u = new URL(address);
  } catch {
    return 282111;
  }
  return u.protocol === 'http:' || u.protocol === 'https:' ? 282112 : 282111;
}

const B64_RE = /^[A-Za-z0-9+/]*={0,2}$/;

// The picture's bytes from the image field; `sent` is the field's URL-encoded length. The field
// is text (from the query string) or the bytes sent in the body, still URL-encoded.
function imageBytes(p, sent) {
  const field = p.get('image');
  if (field === undefined || field.length === 0) {
    const address = p.get('url');
    throw new OcrError(address === undefined ? 216200 : pictureAddressError(address));
  }
  if ((sent ?? field.length) > config.MAX_IMAGE_SENT) throw new OcrError(216202);
  const b64 = typeof field === 'string' ? base64Text(field) : base64FromForm(field);
  if (b64 === '') throw new OcrError(216200);
  if (b64 === null) throw new OcrError(216201);
  const bytes = Buffer.from(b64, 'base64');
  if (bytes.length === 0) throw new OcrError(216201);
  return bytes;
}

// The Base64 text of a picture as programs send it: perhaps as a data URL, perhaps broken into
// lines, its '+' perhaps sent unencoded (a form reads that as a space). Null when what is left
// is no Base64.
const DATA_URL = /^data:image\/[a-z]+;base64,/i;
function base64Text(text) {
  const b64 = text
    .replace(DATA_URL, '')
    .replace(/[\r\n\t]/g, '')
    .replace(/ /g, '+');
  return B64_RE.test(b64) ? b64 : null;
}

const HEX = new Int8Array(256).fill(-1);
for (let i = 0; i < 16; i++) HEX['0123456789abcdef'.charCodeAt(i)] = HEX['0123456789ABCDEF'.charCodeAt(i)] = i;
// Base64 characters by byte: 1 a digit, 2 '=', 3 left out (line breaks, tabs), 4 a space ('+')
const B64_KIND = new Uint8Array(256);
for (const c of 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/') B64_KIND[c.charCodeAt(0)] = 1;
B64_KIND[0x3d] = 2;
B64_KIND[0x0d] = B64_KIND[0x0a] = B64_KIND[0x09] = 3;
B64_KIND[0x20] = 4;

// base64Text of a form value given as the bytes sent (URL-encoded), read byte by byte: the same
// answer as decoding the value to text first, without the copies.
function base64FromForm(raw) {
  // URL-decoded: %XX a byte, '+' a space
  const dec = Buffer.allocUnsafe(raw.length);
  let n = 0;
  for (let i = 0; i < raw.length; i++) {
    let b = raw[i];
    if (b === 0x25 && i + 2 < raw.length && HEX[raw[i + 1]] >= 0 && HEX[raw[i + 2]] >= 0) {
      b = (HEX[raw[i + 1]] << 4) | HEX[raw[i + 2]];
      i += 2;
    } else if (b === 0x2b) b = 0x20;
    dec[n++] = b;
  }
  const head = DATA_URL.exec(dec.toString('latin1', 0, Math.min(n, 64)));
  let m = 0,
    pad = 0;
  for (let i = head ? head[0].length : 0; i < n; i++) {
    const kind = B64_KIND[dec[i]];
    if (kind === 3) continue;
    if (kind === 0 || (pad > 0 && kind !== 2) || (kind === 2 && ++pad > 2)) return null;
    dec[m++] = kind === 4 ? 0x2b : dec[i];
  }
  return dec.toString('latin1', 0, m);
}

function createService(options = {}) {
  const credentials = options.credentials || { clientId: config.CLIENT_ID, clientSecret: config.CLIENT_SECRET };
  // An office's desk tokens (office.js) stand in for the one built-in key.
  const tokens = options.tokens || makeTokens(credentials, options.nowSeconds);
  const engineP = Promise.resolve(options.engine);
  let models = 'loading';
  engineP.then(
    (e) => {
      models = e ? 'loaded' : 'failed';
    },
    () => {
      models = 'failed';
    },
  );
  const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  const limiter = new Limiter(options.concurrency || cores, options.maxQueue ?? 64);

  function send(res, status, body, type = 'application/json;charset=utf-8') {
    const text = typeof body === 'string' ? body : answerText(body);
    if (res.headersSent || res.destroyed) return;
    res.writeHead(status, {
      'Content-Type': type,
      'Content-Length': Buffer.byteLength(text),
      'Cache-Control': 'no-store',
    });
    res.end(text);
  }

  async function recognise(kind, p, note, sent) {
    const tokenState = tokens.check(p.get('access_token'));
    if (tokenState) throw new OcrError(tokenState);
    if (tokens.deskOf) note.desk = tokens.deskOf(p.get('access_token'));
    let side = null;
    if (kind === 'idcard') {
      side = p.get('id_card_side');
      if (side === undefined || side === '') throw new OcrError(216101);
      if (side !== 'front' && side !== 'back') throw new OcrError(216100);
    }
    const bytes = imageBytes(p, sent);
    note.pictureBytes = bytes.length;
    checkPicture(bytes);
    let engine;
    try {
      engine = await engineP;
    } catch {
      throw new OcrError(282000);
    }
    if (!engine) throw new OcrError(282000);
    // decoded in its turn: waiting requests hold their bytes, not their pixels
    // the side asked for picks the card where a picture shows both sides
    const recognition = recognitionOf(await limiter.run(async () => engine.read(await decodePicture(bytes), { side })));
    const opts = answerOptions(p);
    const answer = kind === 'general' ? generalAnswer(recognition, opts) : idcardAnswer(recognition, side, opts);
    return { log_id: logId(), ...answer };
  }

  async function handle(req, res, note) {
    let url;
    try {
      url = new URL(req.url, 'http://127.0.0.1');
    } catch {
      url = new URL('http://127.0.0.1/');
    }
    const path = url.pathname.replace(/\/+$/, '') || '/';
    note.operation = operationOf(path);
    if (note.operation === 'healthz' || note.operation === 'readyz') {
      const [status, answer] = healthAnswer(note.operation, {
        models,
        queueFull: limiter.full(),
        draining: !!server.draining,
      });
      send(res, status, answer);
      return;
    }
    const body = await readBody(req, config.MAX_BODY);
    if (path === '/notice') {
      send(res, 200, noticePage(), 'text/plain;charset=utf-8');
      return;
    }
    if (path === '/oauth/2.0/token') {
      const p = params(url, body || Buffer.alloc(0));
      const [status, answer, desk] = await tokens.grant(p);
      note.desk = desk;
      send(res, status, answer);
      return;
    }
    const kind =
      path === '/rest/2.0/ocr/v1/idcard' ? 'idcard' : path === '/rest/2.0/ocr/v1/general_basic' ? 'general' : null;
    if (!kind) {
      send(res, 200, errorBody(3, logId()));
      return;
    }
    try {
      if (body === null) {
        // too large to be read at all: still honour the token rules first
        const q = params(url);
        const st = tokens.check(q.get('access_token'));
        throw new OcrError(st && q.has('access_token') ? st : 216202);
      }
      const p = params(url, body);
      // a picture from the body is still the bytes sent; one from the query string is measured there
      const image = p.get('image');
      const sent = Buffer.isBuffer(image) ? image.length : sentLength(url, 'image');
      send(res, 200, await recognise(kind, p, note, sent));
    } catch (caught) {
      let e = caught;
      if (!(e instanceof OcrError)) {
        if (options.onError) options.onError(e);
        e = new OcrError(282000);
      }
      note.errorCode = e.code;
      send(res, 200, errorBody(e.code, logId()));
    }
  }

  const server = http.createServer((req, res) => {
    const note = { operation: 'unknown' };
    if (options.log) logRequest(options.log, res, note);
    handle(req, res, note).catch((e) => {
      if (options.onError) options.onError(e);
      send(res, 200, errorBody(282000, logId()));
    });
  });
  server.on('clientError', (err, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
    else socket.destroy();
  });
  server.requestTimeout = 120000;
  server.headersTimeout = 30000;
  server.keepAliveTimeout = 5000;
  return server;
}

module.exports = { createService, Limiter, imageBytes };
