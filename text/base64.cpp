#include "text/base64.h"

namespace text {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned byte_at(std::string_view bytes, std::size_t index) {
  return static_cast<unsigned char>(bytes[index]);
}

// Three bytes as four characters of six bits each, high bits first.
void encode_group(unsigned group, char* out) {
  out[0] = ALPHABET[(group >> 18) & 63];
  out[1] = ALPHABET[(group >> 12) & 63];
  out[2] = ALPHABET[(group >> 6) & 63];
  out[3] = ALPHABET[group & 63];
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  const std::size_t whole_groups = bytes.size() / 3;
  const std::size_t rest = bytes.size() % 3;
  // Sized once: a picture is hundreds of kilobytes.
  std::string out((whole_groups + (rest > 0 ? 1 : 0)) * 4, '\0');
  char* cursor = out.data();
  std::size_t index = 0;
  for (std::size_t g = 0; g < whole_groups; ++g, index += 3, cursor += 4) {
    encode_group(
        byte_at(bytes, index) << 16 | byte_at(bytes, index + 1) << 8 | byte_at(bytes, index + 2),
        cursor);
  }
  // The last one or two bytes are encoded as if zero bytes followed; the
  // characters that stand only for those zeros become "=".
  if (rest > 0) {
    const unsigned second = rest == 2 ? byte_at(bytes, index + 1) : 0;
    encode_group(byte_at(bytes, index) << 16 | second << 8, cursor);
    cursor[3] = '=';
    if (rest == 1) cursor[2] = '=';
  }
  return out;
}

}  // namespace text
