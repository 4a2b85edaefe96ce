/*
 * Turns script-style member access text into a list of property keys. member_keys joins the path
 * to an implied root with a leading dot, except that the bracket-aware join keeps a leading "[" as
 * it is. read_accessors then reads each ".name" or "[subscript]" step into one key, through
 * read_identifier, read_quoted (with read_escape and the hex readers) or read_number. Any
 * malformed step turns the whole path into nullopt, so callers never get part of a list.
 * array_index decides separately whether a key counts as an element index.
 */
#include "json/member_path.h"

#include <charconv>

namespace json {
namespace {

bool is_identifier_start(unsigned char c) {
  // Bytes of 0x80 and above belong to non-ASCII characters (names such as
  // 姓名), which the script engine accepts in identifiers.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}

// Digits may follow the first character but not start a name, so ".a1" gives "a1" while ".1a"
// fails.
bool is_identifier_part(unsigned char c) {
  return is_identifier_start(c) || (c >= '0' && c <= '9');
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Encodes one code point in one to four bytes; for example 0x59D3 becomes E5 A7 93.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Reads `digits` hexadecimal digits at `pos`, advancing it.
std::optional<char32_t> read_hex(std::string_view text, std::size_t& pos, int digits) {
  if (pos + digits > text.size()) return std::nullopt;
  unsigned value = 0;
  const auto* first = text.data() + pos;
  const auto [end, error] = std::from_chars(first, first + digits, value, 16);
  // The end check rejects text that from_chars reads only in part, such as "4g" when two digits
  // are wanted.
  if (error != std::errc() || end != first + digits) return std::nullopt;
  pos += digits;
  return static_cast<char32_t>(value);
}

// A \u escape, joining a surrogate pair; a lone surrogate has no UTF-8 form.
std::optional<char32_t> read_unicode_escape(std::string_view text, std::size_t& pos) {
  const auto high = read_hex(text, pos, 4);
  // A low surrogate cannot come first; a value outside the surrogate range is returned as it is.
  if (!high || (*high >= 0xDC00 && *high <= 0xDFFF)) return std::nullopt;
  if (*high < 0xD800 || *high > 0xDBFF) return high;
  if (text.substr(pos, 2) != "\\u") return std::nullopt;
  pos += 2;
  const auto low = read_hex(text, pos, 4);
  if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
  return 0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00);
}

// One escape sequence after a backslash inside a quoted name.
bool read_escape(std::string_view text, std::size_t& pos, std::string& key) {
  if (pos >= text.size()) return false;
  const char c = text[pos++];
  switch (c) {
    case 'n':
      key += '\n';
      return true;
    case 't':
      key += '\t';
      return true;
    case 'r':
      key += '\r';
      return true;
    case 'b':
      key += '\b';
      return true;
    case 'f':
      key += '\f';
      return true;
    case 'v':
      key += '\v';
      return true;
    case '0':
      key += '\0';
      return true;
    case '\n':
      return true;  // line continuation
    case 'x':
    case 'u': {
      const auto code = c == 'x' ? read_hex(text, pos, 2) : read_unicode_escape(text, pos);
      if (!code) return false;
      append_utf8(key, *code);
      return true;
    }
    default:
      key += c;
      return true;  // \\, \', \" and any other character stand for themselves
  }
}

// A name in quotes: "['words_result']" or "[\"words_result\"]".
std::optional<std::string> read_quoted(std::string_view text, std::size_t& pos) {
  // The caller has seen a quote at pos; the other quote kind passes through as an ordinary
  // character.
  const char quote = text[pos++];
  std::string key;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c == quote) return key;
    // A raw line break makes the name invalid; only an escaped one (line continuation) is allowed.
    if (c == '\n' || c == '\r') return std::nullopt;
    if (c == '\\') {
      if (!read_escape(text, pos, key)) return std::nullopt;
    } else {
      key += c;
    }
  }
  // The text ended before the closing quote.
  return std::nullopt;
}

// A decimal index: "[3]", "[-1]". The key is the number's own text, as the
// engine would make it ("03" reads as "3").
std::optional<std::string> read_number(std::string_view text, std::size_t& pos) {
  // The caller guarantees pos is in range. A lone "-", or no digits at all as in "[]", fails at
  // the check below.
  const bool negative = text[pos] == '-';
  if (negative) ++pos;
  const std::size_t first = pos;
  while (pos < text.size() && is_digit(text[pos])) ++pos;
  if (pos == first) return std::nullopt;
  std::string_view digits = text.substr(first, pos - first);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits == "0") return std::string("0");
  std::string key = negative ? "-" : "";
  key.append(digits);
  return key;
}

std::optional<std::string> read_subscript(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const char c = text[pos];
  // Any other first character goes to read_number, which fails unless it is "-" or a digit.
  auto key = (c == '\'' || c == '"') ? read_quoted(text, pos) : read_number(text, pos);
  // No white space is skipped, so "[ 3]" and "[3 ]" fail.
  if (!key || pos >= text.size() || text[pos] != ']') return std::nullopt;
  ++pos;
  return key;
}

std::optional<std::string> read_identifier(std::string_view text, std::size_t& pos) {
  const std::size_t first = pos;
  if (pos >= text.size() || !is_identifier_start(static_cast<unsigned char>(text[pos]))) {
    return std::nullopt;
  }
  while (pos < text.size() && is_identifier_part(static_cast<unsigned char>(text[pos]))) ++pos;
  return std::string(text.substr(first, pos - first));
}

// The accessors that follow the root name: (".name" | "[subscript]")*.
std::optional<MemberKeys> read_accessors(std::string_view text) {
  MemberKeys keys;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A character other than "." or "[" leaves key empty and fails the path, for example "a b" or
    // "a]".
    const char c = text[pos++];
    std::optional<std::string> key;
    if (c == '.') {
      key = read_identifier(text, pos);
    } else if (c == '[') {
      key = read_subscript(text, pos);
    }
    if (!key) return std::nullopt;
    keys.push_back(std::move(*key));
  }
  return keys;
}

}  // namespace

std::optional<MemberKeys> member_keys(std::string_view path, PathJoin join, bool empty_is_root) {
  // Without empty_is_root an empty path becomes ".", which read_identifier rejects.
  if (path.empty() && empty_is_root) return MemberKeys{};
  // "[3].words" gives {"3","words"}; the dot join would read ".[3]" and fail.
  if (join == PathJoin::bracket_aware && path.starts_with('[')) return read_accessors(path);
  // "words_result[3].words" becomes ".words_result[3].words" and gives
  // {"words_result","3","words"}.
  std::string accessors = ".";
  accessors.append(path);
  return read_accessors(accessors);
}

std::optional<std::size_t> array_index(std::string_view key) {
  // Rejects "" and leading zeros ("07"); "-1" then fails in from_chars because value is unsigned.
  if (key.empty() || (key.size() > 1 && key.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
  if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
  // 2^32 - 1 itself is refused, which keeps indices below 4294967295.
  if (value >= 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::size_t>(value);
}

}  // namespace json
