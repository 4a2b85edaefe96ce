#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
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

// A letter and a combining accent after it that GBK holds as one
// precomposed character: the pinyin letters, and the Cyrillic Ё. ǖ ǘ ǚ ǜ come
// from ü and an accent, so u + U+0308 + accent composes in two steps. (ḿ and
// ǹ are not listed: GBK lacks them, and apart the letter and its accent
// survive as they are.)
struct Composition {
  char32_t base;
  char32_t mark;
  char32_t composed;
};

constexpr char32_t GRAVE = 0x300, ACUTE = 0x301, CIRCUMFLEX = 0x302, MACRON = 0x304,
                   DIAERESIS = 0x308, CARON = 0x30C;

constexpr Composition COMPOSITIONS[] = {
    {U'a', MACRON, U'ā'},     {U'a', ACUTE, U'á'},     {U'a', CARON, U'ǎ'},  {U'a', GRAVE, U'à'},
    {U'e', MACRON, U'ē'},     {U'e', ACUTE, U'é'},     {U'e', CARON, U'ě'},  {U'e', GRAVE, U'è'},
    {U'e', CIRCUMFLEX, U'ê'}, {U'i', MACRON, U'ī'},    {U'i', ACUTE, U'í'},  {U'i', CARON, U'ǐ'},
    {U'i', GRAVE, U'ì'},      {U'o', MACRON, U'ō'},    {U'o', ACUTE, U'ó'},  {U'o', CARON, U'ǒ'},
    {U'o', GRAVE, U'ò'},      {U'u', MACRON, U'ū'},    {U'u', ACUTE, U'ú'},  {U'u', CARON, U'ǔ'},
    {U'u', GRAVE, U'ù'},      {U'u', DIAERESIS, U'ü'}, {U'ü', MACRON, U'ǖ'}, {U'ü', ACUTE, U'ǘ'},
    {U'ü', CARON, U'ǚ'},      {U'ü', GRAVE, U'ǜ'},     {U'n', ACUTE, U'ń'},  {U'n', CARON, U'ň'},
    {U'Е', DIAERESIS, U'Ё'},  {U'е', DIAERESIS, U'ё'},
};

char32_t composed(char32_t base, char32_t mark) {
  const auto* found =
      std::find_if(std::begin(COMPOSITIONS), std::end(COMPOSITIONS),
                   [&](const Composition& c) { return c.base == base && c.mark == mark; });
  return found == std::end(COMPOSITIONS) ? 0 : found->composed;
}

// The code point of one well-formed UTF-8 sequence.
char32_t decode_utf8(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t code = lead & (0xFF >> (sequence.size() + 1));
  for (std::size_t k = 1; k < sequence.size(); ++k) {
    code = (code << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
  }
  return code;
}

void append_utf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Everything composed lies below U+10000.
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Well-formed UTF-8 with every base letter + combining accent that GBK holds
// precomposed replaced by that character; everything else stays as it was.
std::string compose_accents(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  char32_t previous = 0;
  std::size_t previous_at = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_step(text, i);
    const char32_t code = decode_utf8(text.substr(i, length));
    i += length;
    const char32_t joined = previous == 0 ? 0 : composed(previous, code);
    if (joined != 0) {
      result.resize(previous_at);
      append_utf8(result, joined);
      previous = joined;
    } else {
      previous_at = result.size();
      result.append(text.substr(i - length, length));
      previous = code;
    }
  }
  return result;
}

}  // namespace

std::string gb18030_to_utf8(std::string_view text) {
  if (text.empty()) return {};
  const IconvHandle handle = open_iconv("GB18030", "UTF-8");
  if (!handle) return {};
  return convert_replacing(handle.get(), text, one_byte);
}

std::string utf8_to_gb18030(std::string_view utf8) {
  if (utf8.empty()) return {};
  const IconvHandle handle = open_iconv("UTF-8", "GB18030");
  if (!handle) return {};
  return convert_replacing(handle.get(), sanitise_utf8(utf8), utf8_step);
}

std::string utf8_to_gb18030_composing(std::string_view utf8) {
  return utf8_to_gb18030(compose_accents(sanitise_utf8(utf8)));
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
