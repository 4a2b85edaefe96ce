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
// which the cloud takes as TOKEN: so does this service.
function params(url, body) {
  const p = new Map(url.searchParams);
  if (body && body.length) {
    for (const [k, v] of new URLSearchParams(body.toString('utf8'))) p.set(k, v);
  }
  const token = p.get('access_token');
  if (token !== undefined && token.includes('?')) p.set('access_token', token.slice(0, token.indexOf('?')));
  return p;
}

function decodedName(raw) {
  try {
    return decodeURIComponent(raw.replace(/\+/g, ' '));
  } catch {
    return raw;
  }
}

// How long the value of field `name` was as sent, still URL-encoded (the cloud's picture limit
// counts it so); the body wins as in params(). Undefined when the field was not sent.
function sentLength(url, body, name) {
  let length;
  const scan = (text) => {
    for (const piece of text.split('&')) {
      const eq = piece.indexOf('=');
      if (decodedName(eq < 0 ? piece : piece.slice(0, eq)) === name) length = eq < 0 ? 0 : piece.length - eq - 1;
    }
  };
  scan(url.search.slice(1));
  if (body && body.length) scan(body.toString('latin1'));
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

// The picture's bytes from the image field; `sent` is the field's URL-encoded length.
function imageBytes(p, sent) {
  let b64 = p.get('image');
  if (b64 === undefined || b64 === '') {
    const address = p.get('url');
    throw new OcrError(address === undefined ? 216200 : pictureAddressError(address));
  }
  if ((sent ?? b64.length) > config.MAX_IMAGE_SENT) throw new OcrError(216202);
  b64 = b64
    .replace(/^data:image\/[a-z]+;base64,/i, '')
    .replace(/[\r\n\t]/g, '')
    .replace(/ /g, '+');
  if (b64 === '') throw new OcrError(216200);
  if (!B64_RE.test(b64)) throw new OcrError(216201);
  const bytes = Buffer.from(b64, 'base64');
  if (bytes.length === 0) throw new OcrError(216201);
  return bytes;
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
      send(res, 200, await recognise(kind, p, note, sentLength(url, body, 'image')));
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
