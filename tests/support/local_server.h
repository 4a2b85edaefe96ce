#pragma once

// Real HTTP and HTTPS servers on 127.0.0.1 for the tests, on a free port,
// answering from a background thread, built on cpp-httplib. A server records
// every request it receives (method, target, headers, raw body) before its
// route answers, so a test can check what went over the wire once its client
// call has returned.
//
//   testsupport::LocalServer server;                      // plain HTTP
//   server.on("POST", "/token", [](const httplib::Request& request, httplib::Response& response) {
//     response.set_content("{\"access_token\":\"t\"}", "application/json");
//   });
//   server.start();
//   ... call the client with server.url("/token") ...
//   EXPECT_EQ(server.last_request().header("Content-Type"), "application/x-www-form-urlencoded");
//
// For HTTPS, hand a certificate from TestAuthority (test_certificates.h) to the
// constructor and let the client trust the authority's CA file. Requests that
// no route matches are recorded too and answered 404. Bodies of any size
// reach the handler raw in request.body; form-encoded bodies are not parsed
// into request.params (only the query is).
//
// Also here: SilentServer, which accepts connections and never says a word,
// and unused_port(), a port with nothing listening on it.

#include "tests/support/test_certificates.h"

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

struct ReceivedRequest {
  std::string method;
  std::string target;  // the request target as sent: path and query
  std::string path;    // the target without its query
  // Header lines as received, grouped by name (cpp-httplib keeps them sorted
  // by name, lines of one name in the order sent).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // the raw body bytes

  // The first value of a header, the name compared without regard to case;
  // "" when there is none.
  std::string header(std::string_view name) const;
  // How many lines of this header came.
  std::size_t header_count(std::string_view name) const;
};

class LocalServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  LocalServer();                                               // HTTP
  explicit LocalServer(const ServerCertificate& certificate);  // HTTPS
  ~LocalServer();                                              // stops the server
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Adds a route before start(). `method` is GET, POST, PUT, PATCH, DELETE or
  // OPTIONS; `path_pattern` is a regular expression that must match the whole
  // path (captures arrive in request.matches).
  LocalServer& on(const std::string& method, const std::string& path_pattern, Handler handler);

  // Binds 127.0.0.1 on a free port and answers from a background thread.
  // Aborts the test program when the port cannot be bound.
  void start();
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://..." followed by `path`.
  std::string url(std::string_view path = "") const;

  std::vector<ReceivedRequest> requests() const;
  // The latest request; an empty one when none came.
  ReceivedRequest last_request() const;
  void clear_requests();

 private:
  Handler recording(Handler handler);
  httplib::Server::HandlerWithContentReader recording_with_body(Handler handler);
  void record(const httplib::Request& request);

  std::unique_ptr<httplib::Server> server_;
  bool secure_ = false;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> listening_done_{false};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
};

// Listens on 127.0.0.1 and lets connections in, but never reads or answers:
// a client waits until its own time-out ends the exchange.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 with nothing listening: a connection there is refused.
int unused_port();

}  // namespace testsupport
