'use strict';
// OAuth 2.0 client-credentials tokens, shaped like the cloud's
// ("24.<32 hex>.2592000.<issued, unix seconds>.282335-<serial>"). They are signed, not stored:
// a token stays good across restarts of the service until it expires (30 days).

const crypto = require('node:crypto');

const LIFETIME = 2592000;
const SCOPE =
  'public brain_all_scope brain_ocr_idcard brain_ocr_general_basic wise_adapt ' +
  'lebo_resource_base lightservice_public hetu_basic lightcms_map_poi kaidian_kaidian';
const TOKEN_RE = /^24\.([0-9a-f]{32})\.(\d+)\.(\d+)\.282335-(\d{1,12})$/;

// credentials: { clientId, clientSecret }
function makeTokens(credentials, nowSeconds = () => Math.floor(Date.now() / 1000)) {
  const key = crypto
    .createHash('sha256')
    .update(`yanming-ocr:${credentials.clientId}:${credentials.clientSecret}`)
    .digest();
  const sign = (what) => crypto.createHmac('sha256', key).update(what).digest('hex').slice(0, 32);

  function issue() {
    const issued = nowSeconds();
    const serial = String(crypto.randomInt(1, 1e9));
    const sig = sign(`${LIFETIME}.${issued}.${serial}`);
    return `24.${sig}.${LIFETIME}.${issued}.282335-${serial}`;
  }

  // 0 when good; 110 when missing or unknown; 100 when not shaped like a token; 111 when expired.
  function check(token) {
    if (token === undefined || token === null || token === '') return 110;
    const m = TOKEN_RE.exec(token);
    if (!m) return 100;
    const [, sig, life, issued, serial] = m;
    const want = sign(`${life}.${issued}.${serial}`);
    if (!crypto.timingSafeEqual(Buffer.from(sig), Buffer.from(want))) return 110;
    if (Number(issued) + Number(life) < nowSeconds()) return 111;
    if (Number(issued) > nowSeconds() + 86400) return 110;
    return 0;
  }

  // The token operation: params is a Map-like with get(). Answers [httpStatus, body].
  function grant(params) {
    const grantType = params.get('grant_type');
    const id = params.get('client_id');
    const secret = params.get('client_secret');
    if (grantType !== 'client_credentials') {
      return [
        400,
        { error: 'unsupported_grant_type', error_description: 'The authorization grant type is not supported' },
      ];
    }
    if (id !== credentials.clientId) {
      return [401, { error: 'invalid_client', error_description: 'unknown client id' }];
    }
    if (secret !== credentials.clientSecret) {
      return [401, { error: 'invalid_client', error_description: 'Client authentication failed' }];
    }
    return [200, grantAnswer(issue())];
  }

  return { issue, check, grant };
}

// The token operation's answer for a newly issued token, shaped like the cloud's.
function grantAnswer(token) {
  const sessionKey = crypto.randomBytes(40).toString('base64').replace(/[+/=]/g, '').slice(0, 48);
  return {
    refresh_token: `25.${token.slice(3)}`,
    expires_in: LIFETIME,
    session_key: sessionKey,
    access_token: token,
    scope: SCOPE,
    session_secret: crypto.randomBytes(16).toString('hex'),
  };
}

module.exports = { makeTokens, grantAnswer, LIFETIME, TOKEN_RE };
