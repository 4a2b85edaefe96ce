#include "http/notice_fetch.h"

#include "http/url_parts.h"
#include "platform/codepage.h"
#include "platform/http.h"

namespace http {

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

  const platform::HttpAnswer answer = platform::http_exchange(request);
  std::string page = platform::convert_charset(answer.body, "UTF-8", "GB2312").value_or("");
  page.resize(std::min(page.find('\0'), page.size()));
  return page;
}

}  // namespace http
