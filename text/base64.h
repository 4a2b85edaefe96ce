#pragma once

// Base64 as RFC 4648 section 4 defines it: the standard alphabet, "=" padding,
// one line however long. The picture travels in the OCR request this way.

#include <string>
#include <string_view>

namespace text {

// 4 * ceil(n / 3) characters for n bytes; the empty text for no bytes. Uses
// AVX2 where the processor has it, the same output either way.
std::string base64_encode(std::string_view bytes);

namespace detail {

// The portable loop alone, which base64_encode uses on processors without
// AVX2 and for the last few bytes; the tests hold the two paths to each other.
std::string base64_encode_scalar(std::string_view bytes);

}  // namespace detail

}  // namespace text
