'use strict';
// Tokens for an office: desks get tokens with their own keys (desks.js), the tokens are signed
// with keys from a file (signing.js) and name the desk they were issued to, and both files are
// read again on reload (SIGHUP). A token of a desk that has since been revoked is refused.
//
// Token: 24.<signature>.<lifetime>.<issued>.<client id>-<serial>, the cloud's shape with the
// desk's client id where the cloud puts its application id.

const crypto = require('node:crypto');
const fs = require('node:fs');
const { LIFETIME, grantAnswer } = require('./token');
const { parseDesks, activeDesks, secretMatches } = require('./desks');
const { parseSigningKeys } = require('./signing');

const DESK_TOKEN_RE = /^24\.([0-9a-f]{32})\.(\d{1,10})\.(\d{1,12})\.([A-Za-z0-9]{8,64})-(\d{1,12})$/;

function readFiles(desksFile, keyFile) {
  const read = (file, parse, what) => {
    let text;
    try {
      text = fs.readFileSync(file, 'utf8');
    } catch (e) {
      throw new Error(`cannot read the ${what} ${file}: ${e.code || e.message}`, { cause: e });
    }
    try {
      return parse(text);
    } catch (e) {
      throw new Error(`${what} ${file}: ${e.message}`, { cause: e });
    }
  };
  return {
    desks: read(desksFile, parseDesks, 'desk keys file'),
    keys: read(keyFile, parseSigningKeys, 'signing key file'),
  };
}

// desks: Map from parseDesks; keys: Buffers from parseSigningKeys (the first signs).
function makeDeskTokens(initial, nowSeconds = () => Math.floor(Date.now() / 1000)) {
  let { desks, keys } = initial;
  const sign = (key, what) => crypto.createHmac('sha256', key).update(what).digest('hex').slice(0, 32);

  function issue(clientId) {
    const rest = `${LIFETIME}.${nowSeconds()}.${clientId}-${crypto.randomInt(1, 1e9)}`;
    return `24.${sign(keys[0], rest)}.${rest}`;
  }

  // { code, desk }: code as the recognition operations answer it (0 good, 110 unknown or
  // revoked, 100 not shaped like a token, 111 expired); desk the name of a good token's desk.
  function verify(token) {
    if (token === undefined || token === null || token === '') return { code: 110 };
    const m = DESK_TOKEN_RE.exec(token);
    if (!m) return { code: 100 };
    const [, sig, life, issued, clientId] = m;
    const rest = token.slice(36);
    const signed = keys.some((k) => crypto.timingSafeEqual(Buffer.from(sig), Buffer.from(sign(k, rest))));
    const desk = desks.get(clientId);
    if (!signed || !desk || desk.revoked) return { code: 110 };
    const now = nowSeconds();
    if (Number(issued) + Number(life) < now) return { code: 111 };
    if (Number(issued) > now + 86400) return { code: 110 };
    return { code: 0, desk: desk.name };
  }

  // The token operation. Answers a promise of [httpStatus, body, desk name or undefined].
  async function grant(params) {
    if (params.get('grant_type') !== 'client_credentials') {
      return [
        400,
        { error: 'unsupported_grant_type', error_description: 'The authorization grant type is not supported' },
      ];
    }
    const id = params.get('client_id');
    const desk = desks.get(id);
    if (!desk) return [401, { error: 'invalid_client', error_description: 'unknown client id' }];
    if (desk.revoked || !(await secretMatches(params.get('client_secret'), desk.secretHash))) {
      return [401, { error: 'invalid_client', error_description: 'Client authentication failed' }, desk.name];
    }
    return [200, grantAnswer(issue(id)), desk.name];
  }

  function replace(next) {
    ({ desks, keys } = next);
  }

  return {
    issue,
    verify,
    check: (token) => verify(token).code,
    deskOf: (token) => verify(token).desk,
    grant,
    replace,
    activeDesks: () => activeDesks(desks),
  };
}

// Opens the office's tokens from the two files. reload() reads both again and applies them
// together, or throws and keeps what was in force.
function openOffice(desksFile, keyFile, nowSeconds) {
  const tokens = makeDeskTokens(readFiles(desksFile, keyFile), nowSeconds);
  tokens.reload = () => {
    tokens.replace(readFiles(desksFile, keyFile));
    return tokens.activeDesks();
  };
  return tokens;
}

module.exports = { makeDeskTokens, openOffice, DESK_TOKEN_RE };
