'use strict';
// Error answers of the recognition operations, worded as the cloud service words them.

const MESSAGES = {
  3: 'Unsupported openapi method',
  18: 'Open api qps request limit reached',
  100: 'Invalid parameter',
  110: 'Access token invalid or no longer valid',
  111: 'Access token expired',
  216100: 'invalid param',
  216101: 'not enough param',
  216200: 'empty image',
  216201: 'image format error',
  216202: 'image size error',
  216630: 'recognize error',
  216633: 'recognize id card error',
  282000: 'internal error',
  282111: 'url format illegal',
  282112: 'url download timeout',
  282114: 'url size error',
};

class OcrError extends Error {
  constructor(code, msg) {
    super(msg || MESSAGES[code] || 'error');
    this.code = code;
  }
}

function errorBody(code, logId) {
  return { error_code: code, error_msg: MESSAGES[code] || 'error', log_id: logId };
}

module.exports = { OcrError, MESSAGES, errorBody };
