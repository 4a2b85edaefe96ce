#include "http/notice_fetch.h"

#include "http/url_parts.h"
#include "platform/codepage.h"
#include "platform/http.h"

#include <chrono>
#include <cstddef>

namespace http {
namespace {

// The notice is a small page of a few lines; start-up does not wait on it
// longer than this, nor read more of it.
constexpr std::chrono::seconds NOTICE_DEADLINE{15};
constexpr std::size_t NOTICE_BODY_CAP = 2 * 1024 * 1024;

}  // namespace

std::string fetch_notice_page(std::string_view url, std::string_view body, bool check_certificate) {
  platform::HttpRequest request;
  request.agent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
  request.host = url_host(url);
  request.port = url_port(url);
  request.verb = "POST";
  request.object_path = url_object_path(url);
  request.secure = is_https_url(url);
  request.no_auto_redirect = true;
  request.ignore_redirect_to_https = !request.secure;
  request.ignore_cert_date_invalid = request.secure && !check_certificate;
  request.ignore_cert_cn_invalid = request.secure && !check_certificate;
  request.headers = "Accept: */*\r\nContent-Type: application/x-www-form-urlencoded";
  // Always a POST with a length, zero when there is no body.
  request.body = std::string(body);

  request.deadline = NOTICE_DEADLINE;
  request.body_cap = NOTICE_BODY_CAP;

  const platform::HttpAnswer answer = platform::http_exchange(request);
  // An error page (404, 405, a proxy's 502) is no notice, and neither is a
  // page that broke off: it would show a cut or foreign text as the notice.
  if (!answer.complete() || answer.status < 200 || answer.status > 299) return {};
  std::string page = platform::convert_charset(answer.body, "UTF-8", "GB2312").value_or("");
  page.resize(std::min(page.find('\0'), page.size()));
  return page;
}

}  // namespace http
