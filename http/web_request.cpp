#include "http/web_request.h"

#include "http/header_text.h"
#include "http/url_parts.h"
#include "platform/codepage.h"
#include "platform/http.h"

#include <vector>

namespace http {
namespace {

constexpr std::size_t npos = std::string::npos;

// The agent named by a User-Agent line of the header text (the name matched
// without regard to case), else the default. The value runs to the end of its
// line, so a User-Agent line that is the last one counts as well; an empty
// value keeps the default.
std::string agent_for(std::string_view headers) {
  const std::string_view marker = "User-Agent:";
  const std::size_t at = find_text(headers, marker, 0, true);
  if (at == npos) return std::string(DEFAULT_USER_AGENT);
  const std::size_t start = at + marker.size();
  const std::size_t end = find_text(headers, "\r\n", start);
  const std::string agent =
      trim_spaces(headers.substr(start, end == npos ? std::string_view::npos : end - start));
  return agent.empty() ? std::string(DEFAULT_USER_AGENT) : agent;
}

void append_line(std::string& headers, std::string_view line) {
  if (!headers.empty()) headers += "\r\n";
  headers += line;
}

// The caller's header lines completed with the defaults it does not name
// itself (names compared case-sensitively), and its cookies.
std::string completed_headers(std::string headers, std::string_view url, std::string_view cookies) {
  if (find_text(headers, "Referer:") == npos) append_line(headers, "Referer: " + std::string(url));
  if (find_text(headers, "Accept:") == npos) append_line(headers, "Accept: */*");
  if (find_text(headers, "Accept-Language:") == npos) {
    append_line(headers, "Accept-Language: zh-cn");
  }
  if (find_text(headers, "Content-Type:") == npos) {
    append_line(headers, "Content-Type: application/x-www-form-urlencoded");
  }
  if (!cookies.empty()) append_line(headers, "Cookie: " + std::string(cookies));
  return headers;
}

// The cookie a Set-Cookie (or Set-Cookie2) line sets: the text after the ":"
// of the header name up to the first ";", or to the end of the line when the
// cookie has no attributes.
std::string cookie_of(std::string_view line, std::size_t name_at) {
  const std::size_t colon = find_text(line, ":", name_at);
  if (colon == npos) return {};
  const std::size_t semicolon = find_text(line, ";", colon + 1);
  const std::size_t end = semicolon == npos ? line.size() : semicolon;
  return trim_spaces(line.substr(colon + 1, end - colon - 1));
}

// Location and cookies from the answer's header lines, in the order they come.
void read_answer_headers(RequestArguments& arguments) {
  std::string new_cookies;
  for (const std::string& line : split_text(arguments.raw_headers, "\r\n")) {
    // "Content-Location:" counts too, as it contains "Location:".
    if (find_text(line, "Location:") != npos) arguments.redirect_target = header_value(line);
    const std::size_t set_cookie = find_text(line, "Set-Cookie");
    if (set_cookie == npos) continue;
    const std::string cookie = cookie_of(line, set_cookie);
    if (!cookie.empty()) new_cookies += cookie + "; ";
  }
  if (!new_cookies.empty()) new_cookies.resize(new_cookies.size() - 2);
  arguments.new_cookies = new_cookies;
  if (arguments.redirect_target.empty()) arguments.redirect_target = arguments.raw_headers;
  merge_cookies(arguments.cookies, arguments.new_cookies);
}

platform::HttpRequest request_for(std::string_view url, const RequestArguments& arguments) {
  platform::HttpRequest request;
  request.agent = agent_for(arguments.headers);
  if (arguments.proxy) request.proxy_list = "http=" + *arguments.proxy;
  request.host = url_host(url);
  request.port = url_port(url);
  request.verb = arguments.method == 1 ? "POST" : "GET";
  request.object_path = url_object_path(url);
  request.secure = is_https_url(url);
  request.no_auto_redirect = arguments.no_redirect;
  request.ignore_redirect_to_https = !request.secure;
  request.no_cookies = true;
  request.reload = true;
  return request;
}

bool never_sent(platform::HttpStage stage) {
  return stage == platform::HttpStage::open || stage == platform::HttpStage::connect ||
         stage == platform::HttpStage::open_request;
}

// The code of a status line "HTTP/1.1 200 OK"; 0 when there is none.
int status_of(std::string_view raw_headers) {
  if (!raw_headers.starts_with("HTTP/")) return 0;
  const std::size_t space = raw_headers.find(' ');
  if (space == npos || space + 4 > raw_headers.size()) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    const char digit = raw_headers[i];
    if (digit < '0' || digit > '9') return 0;
    status = status * 10 + (digit - '0');
  }
  return status;
}

}  // namespace

std::string web_request(std::string_view url, RequestArguments& arguments) {
  platform::HttpRequest request = request_for(url, arguments);
  request.headers = completed_headers(arguments.headers, url, arguments.cookies);
  std::string body_bytes = arguments.body_bytes;
  if (arguments.method != 0) {
    if (body_bytes.empty()) body_bytes = arguments.body_text;
    request.body = body_bytes;
  }

  arguments.complete = false;
  arguments.status = 0;
  platform::HttpAnswer answer = platform::http_exchange(request);
  arguments.complete = answer.complete();
  arguments.status = answer.status;
  if (never_sent(answer.failed_at)) return {};
  arguments.complete = answer.failed_at == platform::HttpStage::done;
  if (answer.raw_headers) arguments.status = status_of(*answer.raw_headers);

  arguments.headers = request.headers;
  arguments.body_bytes = body_bytes;
  arguments.raw_headers = answer.raw_headers.value_or(std::string(5000, ' '));
  arguments.raw_headers.resize(
      std::min(arguments.raw_headers.find('\0'), arguments.raw_headers.size()));
  read_answer_headers(arguments);
  return std::move(answer.body);
}

std::string web_request_text(std::string_view url, RequestArguments& arguments) {
  // The wrapper always hands the engine a proxy: "http=" and nothing after it
  // when the caller left it out, which connects directly all the same.
  const bool proxy_left_out = !arguments.proxy;
  if (proxy_left_out) arguments.proxy.emplace();
  const std::string bytes = web_request(url, arguments);
  if (proxy_left_out) arguments.proxy.reset();
  return utf8_to_gbk(bytes);
}

std::string web_request_text(std::string_view url, int method, std::string_view body_text,
                             std::string_view headers) {
  RequestArguments arguments;
  arguments.method = method;
  arguments.body_text = body_text;
  arguments.headers = headers;
  return web_request_text(url, arguments);
}

std::string utf8_to_gbk(std::string_view bytes) {
  std::string text = platform::utf8_to_gb18030_composing(bytes);
  text.resize(std::min(text.find('\0'), text.size()));
  return text;
}

}  // namespace http
