'use strict';
// The service's log: one JSON object a line on standard error, for journald, kubectl logs or any
// collector. A request line holds only what an operator needs: when, which desk, which operation,
// the outcome, how long it took and how large the picture was. Never the picture, the recognised
// text, an ID number, a token or the request address (the SDKs put the token in the query).

const OPERATIONS = new Map([
  ['/oauth/2.0/token', 'token'],
  ['/rest/2.0/ocr/v1/idcard', 'idcard'],
  ['/rest/2.0/ocr/v1/general_basic', 'general_basic'],
  ['/notice', 'notice'],
  ['/healthz', 'healthz'],
  ['/readyz', 'readyz'],
]);

function operationOf(path) {
  return OPERATIONS.get(path) || 'unknown';
}

// write(line) takes one line of text; the default is standard error.
function makeLog(write = (line) => process.stderr.write(line), now = () => new Date()) {
  const log = (fields) => write(`${JSON.stringify({ time: now().toISOString(), ...fields })}\n`);
  log.event = (event, fields = {}) => log({ event, ...fields });
  return log;
}

// Logs one request once its answer has gone out (or the client has gone). `note` is filled in
// while the request is handled: { operation, desk, errorCode, pictureBytes }.
function logRequest(log, res, note) {
  const started = process.hrtime.bigint();
  res.once('close', () => {
    if (note.operation === 'healthz' || note.operation === 'readyz') return; // probes every few seconds
    const line = {
      desk: note.desk ?? null,
      operation: note.operation,
      status: res.writableFinished ? res.statusCode : 0,
      ms: Math.round(Number(process.hrtime.bigint() - started) / 1e6),
      picture_bytes: note.pictureBytes ?? 0,
    };
    if (note.errorCode) line.error_code = note.errorCode;
    if (!res.writableFinished) line.client_gone = true;
    log(line);
  });
}

module.exports = { makeLog, logRequest, operationOf };
