#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// How many bytes the character starting at byte `index` of the program's
// GB18030 text takes. The one place that knows the code page's shape: a lead
// byte 0x81-0xFE with a digit, a byte 0x81-0xFE and a digit after it is a
// four-byte character (the rare name characters that GBK lacks); any other
// byte of 0x80 or more starts a double-byte character, exactly as in GBK.
// A lone lead byte at the very end counts as one byte, so that no scan ever
// reads past the text.
inline std::size_t char_length_at(std::string_view text, std::size_t index) {
  const auto byte_at = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto digit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
  const auto high = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
  const unsigned char lead = byte_at(index);
  if (lead < 0x80 || index + 1 >= text.size()) return 1;
  if (high(lead) && index + 3 < text.size() && digit(byte_at(index + 1)) &&
      high(byte_at(index + 2)) && digit(byte_at(index + 3)))
    return 4;
  return 2;
}

}  // namespace text
