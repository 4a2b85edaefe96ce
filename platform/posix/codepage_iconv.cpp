#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace platform {
namespace {

struct IconvCloser {
  void operator()(iconv_t handle) const { iconv_close(handle); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle open_iconv(const char* from, const char* to) {
  iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(handle);
}

// Length of the UTF-8 sequence starting at `text[i]`, or 0 when the bytes
// there are not a well-formed sequence.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  else
    return 0;
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  const auto second = static_cast<unsigned char>(text[i + 1]);
  if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
  if (lead == 0xED && second >= 0xA0) return 0;  // surrogates
  if (lead == 0xF0 && second < 0x90) return 0;   // overlong
  if (lead == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
  return length;
}

// Converts with iconv; where the input holds a sequence the source set does
// not allow or the target lacks, emits "?" and skips `step(input, at)` bytes.
template <typename Step>
std::string convert_replacing(iconv_t handle, std::string_view input, Step step) {
  std::string output;
  output.resize(input.size() * 2 + 16);
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  std::size_t used = 0;
  while (in_left > 0) {
    char* out = output.data() + used;
    std::size_t out_left = output.size() - used;
    const std::size_t result = iconv(handle, &in, &in_left, &out, &out_left);
    used = output.size() - out_left;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
    } else {
      // EILSEQ or EINVAL: one unconvertible or incomplete sequence.
      const std::size_t at = input.size() - in_left;
      const std::size_t skip = std::min(in_left, std::max<std::size_t>(1, step(input, at)));
      in += skip;
      in_left -= skip;
      if (used + 1 > output.size()) output.resize(output.size() * 2);
      output[used++] = '?';
      iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
  }
  output.resize(used);
  return output;
}

std::size_t one_byte(std::string_view, std::size_t) { return 1; }

std::size_t utf8_step(std::string_view text, std::size_t at) {
  const std::size_t length = utf8_sequence_length(text, at);
  return length == 0 ? 1 : length;
}

// Invalid UTF-8 is replaced up front, so that iconv only ever stops at a
// character the target lacks, and a whole character is skipped then.
std::string sanitise_utf8(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) {
      clean += '?';
      ++i;
    } else {
      clean.append(text.substr(i, length));
      i += length;
    }
  }
  return clean;
}

}  // namespace

std::string gbk_to_utf8(std::string_view gbk) {
  if (gbk.empty()) return {};
  const IconvHandle handle = open_iconv("CP936", "UTF-8");
  if (!handle) return {};
  return convert_replacing(handle.get(), gbk, one_byte);
}

std::string utf8_to_gbk(std::string_view utf8) {
  if (utf8.empty()) return {};
  const IconvHandle handle = open_iconv("UTF-8", "CP936");
  if (!handle) return {};
  return convert_replacing(handle.get(), sanitise_utf8(utf8), utf8_step);
}

std::optional<std::string> convert_charset(std::string_view text, const char* from,
                                           const char* to) {
  const IconvHandle handle = open_iconv(from, to);
  if (!handle) return std::nullopt;
  if (text.empty()) return std::string();
  const std::string_view source_name(from);
  const bool from_utf8 = source_name == "UTF-8" || source_name == "utf-8";
  if (from_utf8) return convert_replacing(handle.get(), sanitise_utf8(text), utf8_step);
  return convert_replacing(handle.get(), text, one_byte);
}

}  // namespace platform
