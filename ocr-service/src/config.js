'use strict';
// Fixed values: the client credentials compiled into the program (its access-token request), the
// default port (DESIGN.md) and the cloud's size limits.

module.exports = {
  CLIENT_ID: 'Hn2TpLwq9RzKcVd4XmJe8sBf',
  CLIENT_SECRET: 'Tz6uYhN3kPq0WbLs7DfRa2GxMc5VjE9o',
  DEFAULT_PORT: 17890,
  HOST: '127.0.0.1',
  MAX_IMAGE_BASE64: 4 * 1024 * 1024, // characters of Base64 text
  // A form body holding 4 MB of Base64 (URL-encoded: up to 3 characters for one) and a little more.
  MAX_BODY: 13 * 1024 * 1024,
  VERSION: '1.0',
};
