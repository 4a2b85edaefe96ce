// Base64 and URL encoding carry the picture and the form values of every
// request. Whatever the bytes, the encodings decode back to them, and the
// fast Base64 path writes exactly what the portable loop writes.

#include "text/base64.h"
#include "text/url_encode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A strict decoder: whole groups of four, "=" only as padding at the end.
bool base64_decode(std::string_view text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int value = k >= 4 - static_cast<std::size_t>(padding) ? 0 : base64_value(text[i + k]);
      if (value < 0) return false;
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    for (int k = 0; k < 3 - padding; ++k) bytes += static_cast<char>(group >> (16 - 8 * k) & 0xFF);
  }
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes with upper-case digits; anything else only where kept.
bool url_decode(std::string_view text, std::string& bytes) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string encoded = text::base64_encode(bytes);
  if (encoded != text::detail::base64_encode_scalar(bytes)) std::abort();
  if (encoded.size() != (size + 2) / 3 * 4) std::abort();
  std::string decoded;
  if (!base64_decode(encoded, decoded) || decoded != bytes) std::abort();

  for (const bool keep_safe_chars : {false, true}) {
    const std::string escaped = text::url_encode(bytes, keep_safe_chars);
    if (escaped.find_first_of(" &=+?#") != std::string::npos) std::abort();
    std::string unescaped;
    if (!url_decode(escaped, unescaped) || unescaped != bytes) std::abort();
  }
  (void)text::url_encode(bytes, true, true);
  return 0;
}
