#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// How many bytes the character starting at byte `index` of GBK text takes.
// The one place that knows the code page's shape: a lead byte of 0x80 or more
// starts a double-byte character. A lone lead byte at the very end counts as
// one byte so that no scan ever reads past the text.
inline std::size_t char_length_at(std::string_view text, std::size_t index) {
  const auto byte = static_cast<unsigned char>(text[index]);
  if (byte >= 0x80 && index + 1 < text.size()) return 2;
  return 1;
}

}  // namespace text
