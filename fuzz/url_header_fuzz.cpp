// URL splitting and header text walks over any text: the OCR address comes
// from the settings or the command line, header text and cookies from
// whatever server answered.

#include "http/header_text.h"
#include "http/url_parts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  (void)http::url_host(input);
  (void)http::url_host(input, true);
  const int port = http::url_port(input);
  if (port < 0) std::abort();
  const std::string path = http::url_object_path(input);
  if (!path.starts_with('/')) std::abort();
  (void)http::is_https_url(input);

  const auto lines = http::split_text(input, "\r\n");
  for (const std::string& line : lines) {
    (void)http::header_value(line);
    (void)http::cookie_name(line);
  }
  const std::size_t at = http::find_text(input, "set-cookie", size / 2, true);
  if (at != std::string_view::npos && at + 10 > size) std::abort();
  (void)http::trim_spaces(input);
  (void)http::remove_spaces(input);
  const std::size_t half = size / 2;
  std::string old_cookies(input.substr(0, half));
  std::string new_cookies(input.substr(half));
  http::merge_cookies(old_cookies, new_cookies);
  return 0;
}
