'use strict';
// Fixed values: the client credentials compiled into the program (its access-token request), the
// default port (DESIGN.md) and the cloud's size limits.

const fs = require('node:fs');
const path = require('node:path');

// The program's version, set once in CMake's project(). The notice page publishes it, so the
// program opens no update window on its own service. An installed service carries it in the file
// VERSION that the install writes beside src/; run from the source tree, it reads it there.
function programVersion() {
  const service = path.join(__dirname, '..');
  try {
    return fs.readFileSync(path.join(service, 'VERSION'), 'utf8').trim();
  } catch {
    const cmake = fs.readFileSync(path.join(service, '..', 'CMakeLists.txt'), 'utf8');
    const found = /^project\(yanming\s+VERSION\s+([0-9.]+)/m.exec(cmake);
    if (!found) throw new Error('no version in project() of CMakeLists.txt');
    return found[1];
  }
}

module.exports = {
  CLIENT_ID: 'Hn2TpLwq9RzKcVd4XmJe8sBf',
  CLIENT_SECRET: 'Tz6uYhN3kPq0WbLs7DfRa2GxMc5VjE9o',
  DEFAULT_PORT: 17890,
  HOST: '127.0.0.1',
  // The picture as sent: its Base64 text after URL encoding, as the cloud counts it.
  MAX_IMAGE_SENT: 8 * 1024 * 1024,
  // A form body holding the largest picture and the other fields.
  MAX_BODY: 8 * 1024 * 1024 + 64 * 1024,
  MAX_URL_BYTES: 1024,
  VERSION: programVersion(),
};
