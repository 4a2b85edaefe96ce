#pragma once

// A bare HTTP/1.1 listener on 127.0.0.1 that keeps the bytes of every request
// exactly as they arrived, for tests that must see what went over the wire
// byte for byte (header order, spelling, line breaks, the request target as
// sent) where a full server would already have parsed it away. It serves one
// connection at a time: reads up to the empty line that ends the header block
// and then Content-Length bytes of body, records them, and answers with fixed
// bytes, by default a 200 with the body "ok" that closes the connection.
//
//   testsupport::RawCaptureServer raw;
//   ... call the client with raw.url("/page") ...
//   EXPECT_TRUE(raw.last_request().head.starts_with("GET /page HTTP/1.1\r\n"));
//
// The answer is sent as given, so a test can hand over any answer, such as a
// chunked one with a trailer, or one cut short of its declared length. How
// the answer goes out can be chosen too: a byte at a time with a pause after
// each (a server that trickles), and whether the connection then ends
// normally or is reset (as by a server that crashed mid-answer).

#include "tests/support/local_server.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

struct CapturedRequest {
  // The request line and header lines up to and including the "\r\n\r\n".
  std::string head;
  // The Content-Length bytes that followed.
  std::string body;

  // The same request read into its parts; headers in the order sent.
  ReceivedRequest parsed() const;
};

struct AnswerDelivery {
  // 0: the whole answer at once; else one byte, then this pause, and so on.
  std::chrono::milliseconds pause_after_each_byte{0};
  // The connection ends with a reset instead of an orderly close.
  bool reset_at_end = false;
};

class RawCaptureServer {
 public:
  static constexpr std::string_view OK_ANSWER =
      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

  explicit RawCaptureServer(std::string answer = std::string(OK_ANSWER),
                            AnswerDelivery delivery = {});
  ~RawCaptureServer();
  RawCaptureServer(const RawCaptureServer&) = delete;
  RawCaptureServer& operator=(const RawCaptureServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = "") const;

  std::vector<CapturedRequest> requests() const;
  // The latest request; an empty one when none came.
  CapturedRequest last_request() const;

 private:
  void serve();
  void answer(int connection);

  bool send_answer(int connection);

  std::string answer_;
  AnswerDelivery delivery_;
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<CapturedRequest> requests_;
  std::thread thread_;
};

}  // namespace testsupport
