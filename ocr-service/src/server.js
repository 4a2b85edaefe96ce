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
const { decodePicture } = require('./decode');
const { findCard, readCard } = require('./idcard');
const { generalLines } = require('./general');
const { isValidId } = require('./idnumber');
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

function logId() {
  return crypto.randomInt(1, 2 ** 47) * 16 + crypto.randomInt(0, 16);
}

// Reads the body up to `max` bytes. Answers the Buffer, or null when it was larger.
function readBody(req, max) {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    if (Number.isFinite(declared) && declared > max) { resolve(null); return; }
    const chunks = [];
    let size = 0;
    let over = false;
    req.on('data', (c) => {
      if (over) return;
      size += c.length;
      if (size > max) { over = true; chunks.length = 0; return; }
      chunks.push(c);
    });
    req.on('end', () => resolve(over ? null : Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// Query string and form body together; the body wins where both name a field.
function params(url, body) {
  const p = new Map(url.searchParams);
  if (body && body.length) {
    for (const [k, v] of new URLSearchParams(body.toString('utf8'))) p.set(k, v);
  }
  return p;
}

const B64_RE = /^[A-Za-z0-9+/]*={0,2}$/;

function imageBytes(p) {
  let b64 = p.get('image');
  if (b64 === undefined || b64 === '') throw new OcrError(216200);
  b64 = b64.replace(/^data:image\/[a-z]+;base64,/i, '').replace(/[\r\n\t]/g, '').replace(/ /g, '+');
  if (b64.length > config.MAX_IMAGE_BASE64) throw new OcrError(216202);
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
  engineP.then((e) => { models = e ? 'loaded' : 'failed'; }, () => { models = 'failed'; });
  const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  const limiter = new Limiter(options.concurrency || cores, options.maxQueue ?? 64);

  function send(res, status, body, type = 'application/json;charset=utf-8') {
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    if (res.headersSent || res.destroyed) return;
    res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(text), 'Cache-Control': 'no-store' });
    res.end(text);
  }

  async function recognise(kind, p, note) {
    const tokenState = tokens.check(p.get('access_token'));
    if (tokenState) throw new OcrError(tokenState);
    if (tokens.deskOf) note.desk = tokens.deskOf(p.get('access_token'));
    let side = null;
    if (kind === 'idcard') {
      side = p.get('id_card_side');
      if (side === undefined || side === '') throw new OcrError(216101);
      if (side !== 'front' && side !== 'back') throw new OcrError(216100);
    }
    const bytes = imageBytes(p);
    note.pictureBytes = bytes.length;
    const img = await decodePicture(bytes);
    let engine;
    try { engine = await engineP; } catch { throw new OcrError(282000); }
    if (!engine) throw new OcrError(282000);
    const lines = await limiter.run(() => engine.ocr(img));
    const log_id = logId();
    if (kind === 'general') {
      const { words } = generalLines(lines);
      return { log_id, words_result_num: words.length, words_result: words.map((w) => ({ words: w })) };
    }
    const fit = findCard(lines, side);
    if (!fit) throw new OcrError(216633);
    const card = readCard(lines, fit);
    const words_result = {};
    for (const [k, v] of Object.entries(card.fields)) words_result[k] = { location: card.locations[k] || card.locations['有效期限'], words: v };
    const out = { log_id, words_result_num: Object.keys(words_result).length, words_result, image_status: 'normal', direction: 0 };
    if (side === 'front') {
      const id = card.fields['公民身份号码'];
      out.idcard_number_type = id === '' ? -1 : isValidId(id) ? 1 : 0;
    }
    return out;
  }

  async function handle(req, res, note) {
    let url;
    try { url = new URL(req.url, 'http://127.0.0.1'); } catch { url = new URL('http://127.0.0.1/'); }
    const path = url.pathname.replace(/\/+$/, '') || '/';
    note.operation = operationOf(path);
    if (note.operation === 'healthz' || note.operation === 'readyz') {
      const [status, answer] = healthAnswer(note.operation, { models, queueFull: limiter.full(), draining: !!server.draining });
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
    const kind = path === '/rest/2.0/ocr/v1/idcard' ? 'idcard' : path === '/rest/2.0/ocr/v1/general_basic' ? 'general' : null;
    if (!kind) {
      send(res, 200, errorBody(3, logId()));
      return;
    }
    try {
      if (body === null) {
        // too large to be read at all: still honour the token rules first
        const st = tokens.check(url.searchParams.get('access_token'));
        throw new OcrError(st && url.searchParams.has('access_token') ? st : 216202);
      }
      const p = params(url, body);
      send(res, 200, await recognise(kind, p, note));
    } catch (e) {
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
