#pragma once

// One HTTP(S) exchange: connect, send one request, read the whole answer. The
// request carries what a Windows HTTP stack is handed (agent, access type,
// host, port, verb, object path, flags, header text, body); the answer gives
// back the body bytes, the raw header block and status of the final answer
// and the stage at which the exchange failed. Every exchange ends: it has a
// total deadline and a cap on the body it reads, so a server that trickles or
// floods can neither hold a thread for ever nor fill the memory. Answers
// compressed with any encoding libcurl supports are decoded. Never throws;
// blocks the calling thread; any thread may call it. Open connections (and
// TLS sessions) are kept and reused by later calls to the same server.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct HttpRequest {
  std::string agent;
  // Empty: a direct connection. Otherwise a proxy list in the Windows form,
  // entries separated by spaces or ";", each "server:port" (every scheme) or
  // "scheme=server:port" (that scheme only). An entry that names no server,
  // such as "http=", selects no proxy, so "http=" alone connects directly.
  std::string proxy_list;
  std::string host;
  // 0 picks the scheme's default port; anything above 65535 fails to connect.
  int port = 0;
  std::string verb = "GET";
  // Path and query, beginning with "/", sent as written.
  std::string object_path = "/";
  // Always "HTTP/1.1": the exchange never negotiates another version.

  bool secure = false;                    // https
  bool no_auto_redirect = false;          // hand back a redirect answer as it is
  bool ignore_redirect_to_https = false;  // may follow an http URL's redirect to https
  bool ignore_cert_date_invalid = false;  // accept an expired or not yet valid certificate
  bool ignore_cert_cn_invalid = false;    // accept a certificate for another name
  bool no_cookies = true;                 // keep no cookies between the hops of a redirect
  bool reload = true;                     // never answer from a cache

  // Extra request header lines separated by "\r\n", without a final "\r\n".
  std::string headers;
  // Sent when present, even when empty (then with a zero length).
  std::optional<std::string> body;

  // The whole exchange, connecting included, ends by then; an answer still
  // coming at that point is broken off.
  std::chrono::milliseconds deadline{60'000};
  // A body that grows past this many bytes (after decoding) is broken off:
  // nothing more is read or kept.
  std::size_t body_cap = 8 * 1024 * 1024;
};

enum class HttpStage {
  done,          // the answer was read to its end
  open,          // no session could be opened
  connect,       // the host or port cannot be used
  open_request,  // the verb or object path cannot be used
  send,          // no answer: unreachable, refused, a failed secure channel, a time-out
  read,  // the answer broke off, stalled, passed the deadline or the body cap; what came before
         // is kept
};

struct HttpAnswer {
  std::string body;
  // The status line and header lines of the final answer, each ending in
  // "\r\n", followed by the empty line ("\r\n") that closes the block.
  // nullopt when no answer header arrived.
  std::optional<std::string> raw_headers;
  // The final answer's status code; 0 when no status line arrived.
  int status = 0;
  // done: the answer was read to its end, and only then is it whole.
  HttpStage failed_at = HttpStage::done;

  bool complete() const { return failed_at == HttpStage::done; }
};

HttpAnswer http_exchange(const HttpRequest& request);

// Tests only: the settings the exchange uses in place of its defaults. The
// defaults verify certificates against the system's authorities, allow 60 s to
// connect (secure handshake included), end an answer that brings no data for
// 30 s, so that a silent server never hangs the program, and keep each
// request's own deadline.
struct HttpTestSettings {
  // A PEM file of an extra certificate authority to trust besides the system's.
  std::string extra_ca_file;
  std::chrono::milliseconds connect_timeout{60'000};
  std::chrono::seconds idle_timeout{30};
  // When set, every request's deadline, so that tests see it pass in moments.
  std::optional<std::chrono::milliseconds> deadline;
  // Entries "host:port:connect-host:connect-port": a request for host:port
  // goes to the other address instead, so tests can reach the default ports
  // 80 and 443 on a server listening elsewhere on 127.0.0.1.
  std::vector<std::string> connect_to;
  // Off: every exchange opens a connection of its own (benchmarks compare).
  bool reuse_connections = true;
};

void set_http_test_settings(const HttpTestSettings& settings);

}  // namespace platform
