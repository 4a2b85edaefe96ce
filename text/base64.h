#pragma once

// Base64 as RFC 4648 section 4 defines it: the standard alphabet, "=" padding,
// one line however long. The picture travels in the OCR request this way.

#include <string>
#include <string_view>

namespace text {

// 4 * ceil(n / 3) characters for n bytes; the empty text for no bytes.
std::string base64_encode(std::string_view bytes);

}  // namespace text
