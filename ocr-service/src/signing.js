'use strict';
// The keys that sign access tokens, read from a file so that every instance behind one balancer
// accepts the tokens any of them issued. One key per line (for example `openssl rand -hex 32`);
// blank lines and lines starting with # are skipped. The first key signs new tokens; every key
// in the file is accepted. Rotation is therefore: add the new key as a later line, reload every
// instance, move it to the top, reload again, and drop the old key once the tokens it signed
// have expired.

const MIN_KEY_LENGTH = 32;

// Answers the keys as Buffers, the signing key first; throws an Error naming the fault.
function parseSigningKeys(text) {
  const keys = [];
  text.split(/\r?\n/).forEach((raw, i) => {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) return;
    if (line.length < MIN_KEY_LENGTH || /\s/.test(line)) {
      throw new Error(`line ${i + 1}: a key is one word of at least ${MIN_KEY_LENGTH} characters`);
    }
    keys.push(Buffer.from(line, 'utf8'));
  });
  if (keys.length === 0) throw new Error('no key in the file');
  return keys;
}

module.exports = { parseSigningKeys, MIN_KEY_LENGTH };
