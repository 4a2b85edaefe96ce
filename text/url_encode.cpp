#include "text/url_encode.h"

#include "platform/codepage.h"

#include <algorithm>

namespace text {
namespace {

// Deliberately narrower than RFC 3986's unreserved set: "_" and "~" are
// escaped too.
bool is_safe(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.';
}

std::string escape_bytes(std::string_view bytes, bool keep_safe_chars) {
  constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
  // At most three characters a byte: sized once, cut to length at the end.
  std::string out(bytes.size() * 3, '\0');
  char* cursor = out.data();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (keep_safe_chars && is_safe(byte)) {
      *cursor++ = c;
    } else {
      *cursor++ = '%';
      *cursor++ = HEX_DIGITS[byte >> 4];
      *cursor++ = HEX_DIGITS[byte & 15];
    }
  }
  out.resize(static_cast<std::size_t>(cursor - out.data()));
  return out;
}

// GB18030 and UTF-8 agree on ASCII: such text (every Base64 picture) needs no
// conversion.
bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string url_encode(std::string_view text, bool keep_safe_chars, bool as_utf8) {
  if (text.empty()) return {};
  if (as_utf8 && !is_ascii(text))
    return escape_bytes(platform::gb18030_to_utf8(text), keep_safe_chars);
  return escape_bytes(text, keep_safe_chars);
}

}  // namespace text
