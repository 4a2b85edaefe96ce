#pragma once

// One blocking HTTP(S) exchange with the program's default request headers,
// a cookie text the caller keeps between calls, and the redirect target taken
// from the answer. Failures are values: the body comes back empty and nothing
// is thrown or shown.

#include <optional>
#include <string>
#include <string_view>

namespace http {

inline constexpr std::string_view DEFAULT_USER_AGENT =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; 2Pac; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";

// What an exchange reads and writes besides the URL. The fields marked in/out
// or out are written back by the exchange, so the same arguments handed to
// the next call carry the cookies on. Left at their defaults they are the
// empty values.
struct RequestArguments {
  int method = 0;           // in: 1 sends "POST", anything else "GET"; a body goes whenever not 0
  std::string body_text;    // in: the body when body_bytes is empty
  std::string cookies;      // in/out: sent as a Cookie header; then merged with the answer's
  std::string new_cookies;  // out: the cookies the answer set, items joined by ";"
  std::string headers;      // in/out: extra lines joined by "\r\n"; left completed
  std::string redirect_target;  // in/out: the answer's Location, else the raw headers
  bool no_redirect = false;     // in: hand back a redirect answer instead of following it
  std::string body_bytes;       // in/out: the body sent; filled from body_text when empty
  // in: the proxy list is "http=" + this when given; "http=" alone names no
  // proxy, so "" connects directly just as leaving it out does.
  std::optional<std::string> proxy;
  // out: status line and header lines of the final answer, each ending in
  // "\r\n" and closed by an empty line; 5000 spaces when no answer came.
  std::string raw_headers;
  // out: the answer was read to its end: not broken off, not past the
  // deadline, not cut at the body cap. Only a complete answer is one.
  bool complete = false;
  // out: the final answer's HTTP status, 0 when none came.
  int status = 0;
};

// Performs the exchange and returns the answer body (empty when nothing came
// back; what came before a break when the answer broke off, which `complete`
// tells). HTTP error statuses are answers like any other; `status` tells them.
// The exchange ends within 60 s and reads at most 8 MB of body. When the URL
// cannot even be used (no host, a bad port) the arguments stay unchanged but
// for `complete` and `status`, which say that no answer came.
std::string web_request(std::string_view url, RequestArguments& arguments);

// web_request with the answer decoded from UTF-8 into the program's GB18030
// text.
std::string web_request_text(std::string_view url, RequestArguments& arguments);

// The same for callers that need only these arguments; the others are fresh
// empty values.
std::string web_request_text(std::string_view url, int method = 0, std::string_view body_text = {},
                             std::string_view headers = {});

// UTF-8 bytes to the program's GB18030 text. A letter followed by combining
// accents becomes the accented letter where GBK has one; invalid UTF-8
// becomes "?"; a NUL character ends the text.
std::string utf8_to_gbk(std::string_view bytes);

}  // namespace http
