#include "http/url_parts.h"

#include "http/header_text.h"
#include "text/marker_text.h"

#include <algorithm>
#include <climits>

namespace http {

bool is_https_url(std::string_view url) { return lower_ascii(url.substr(0, 5)) == "https"; }

std::string url_host(std::string_view url, bool keep_port) {
  std::string v = lower_ascii(url);
  if (v.empty() || v.back() != '/') v += '/';
  std::string scheme = "https://";
  if (!v.starts_with(scheme)) {
    scheme = "http://";
    if (find_text(v, scheme) == std::string::npos) v = scheme + v;
  }
  std::string host = text::text_between(v, scheme, "/", 1, true);
  if (!keep_port) host = host.substr(0, find_text(host, ":"));
  return host;
}

int url_port(std::string_view url) {
  const std::string host_and_port = url_host(url, true);
  const std::size_t colon = host_and_port.rfind(':');
  if (colon == std::string::npos) return is_https_url(url) ? 443 : 80;
  long long port = 0;
  for (std::size_t i = colon + 1; i < host_and_port.size(); ++i) {
    const char c = host_and_port[i];
    if (c < '0' || c > '9') break;
    // Saturate instead of overflowing; any such value is refused later.
    port = std::min<long long>(port * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<int>(port);
}

std::string url_object_path(std::string_view url) {
  const std::string host = url_host(url);
  // The host is looked for after the scheme: a host such as "t" or "s" would
  // otherwise be found inside "https://" itself.
  const std::size_t scheme_end = find_text(url, "://");
  const std::size_t from = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  const std::size_t host_at = find_text(url, host, from, true);
  if (host_at == std::string::npos) return "/";
  const std::size_t slash = find_text(url, "/", host_at);
  if (slash == std::string::npos) return "/";
  return std::string(url.substr(slash));
}

}  // namespace http
