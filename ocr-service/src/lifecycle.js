'use strict';
// Where the service listens, and how it stops when asked to (SIGTERM from systemd, Kubernetes or
// the balancer's operator): no new connections, the requests already taken are answered, then it
// ends. A request in flight is a clerk waiting at a desk; cutting it off would make them send
// the card again.

const net = require('node:net');

// --listen ADDR:PORT, the address an IPv4 literal, an IPv6 literal in brackets or localhost.
// Answers { host, port } or { error }.
function parseListen(text) {
  const m = /^(?:\[([0-9A-Fa-f:.]+)\]|([0-9.]+|localhost)):(\d{1,5})$/.exec(text ?? '');
  if (!m) return { error: `bad listen address (ADDR:PORT, [IPv6]:PORT): ${text}` };
  const host = m[1] ?? m[2];
  const port = Number(m[3]);
  if (m[1] !== undefined ? !net.isIPv6(host) : host !== 'localhost' && !net.isIPv4(host)) {
    return { error: `bad listen address: ${text}` };
  }
  if (port < 1 || port > 65535) return { error: `bad port: ${m[3]}` };
  return { host, port };
}

function isLoopbackHost(host) {
  if (host === 'localhost' || host === '::1') return true;
  const v4 = host.startsWith('::ffff:') ? host.slice(7) : host;
  return net.isIPv4(v4) && v4.startsWith('127.');
}

// Follows the server's requests so that a drain can tell them to close their connection.
function trackRequests(server) {
  const inFlight = new Set();
  server.on('request', (req, res) => {
    if (server.draining) res.setHeader('Connection', 'close');
    inFlight.add(res);
    res.once('close', () => inFlight.delete(res));
  });
  return inFlight;
}

// Stops taking connections, lets the requests in flight finish (at most graceMs), then calls
// done(cutOff), cutOff being how many requests were still running when the time was up.
function drain(server, inFlight, graceMs, done) {
  if (server.draining) return;
  server.draining = true;
  // Keep-alive connections would otherwise carry new requests in: close the idle ones now and
  // the busy ones after their answer.
  for (const res of inFlight) if (!res.headersSent) res.setHeader('Connection', 'close');
  let finished = false;
  const finish = (cutOff) => {
    if (finished) return;
    finished = true;
    done(cutOff);
  };
  const timer = setTimeout(() => {
    const cutOff = inFlight.size;
    server.closeAllConnections();
    finish(cutOff);
  }, graceMs);
  timer.unref();
  server.close(() => {
    clearTimeout(timer);
    finish(0);
  });
  server.closeIdleConnections();
}

module.exports = { parseListen, isLoopbackHost, trackRequests, drain };
