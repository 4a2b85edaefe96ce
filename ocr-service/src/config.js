'use strict';
// Fixed values: the client credentials compiled into the program (its access-token request), the
// default port (DESIGN.md) and the cloud's size limits.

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
  VERSION: '1.0',
};
