#include "http/header_text.h"

#include "text/gb18030_char.h"

namespace http {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Length of the space character at `index`, or 0 when none stands there.
std::size_t space_length_at(std::string_view text, std::size_t index) {
  const std::size_t length = text::char_length_at(text, index);
  if (length == 1 && text[index] == ' ') return 1;
  if (length == 2 && text.compare(index, 2, "\xA1\xA1") == 0) return 2;
  return 0;
}

}  // namespace

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (std::size_t i = 0; i < lowered.size(); i += text::char_length_at(lowered, i)) {
    const char c = lowered[i];
    if (c >= 'A' && c <= 'Z') lowered[i] = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

std::size_t find_text(std::string_view text, std::string_view what, std::size_t from,
                      bool ignore_case) {
  const std::string folded_text = ignore_case ? lower_ascii(text) : std::string(text);
  const std::string folded_what = ignore_case ? lower_ascii(what) : std::string(what);
  for (std::size_t i = 0; i < folded_text.size(); i += text::char_length_at(folded_text, i)) {
    if (i < from) continue;
    if (folded_text.size() - i < folded_what.size()) return npos;
    if (folded_text.compare(i, folded_what.size(), folded_what) != 0) continue;
    // The match must also end on a character boundary of the text.
    std::size_t end = i;
    while (end < i + folded_what.size()) end += text::char_length_at(folded_text, end);
    if (end == i + folded_what.size()) return i;
  }
  return npos;
}

std::string trim_spaces(std::string_view text) {
  std::size_t first = npos;
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = text::char_length_at(text, i);
    if (space_length_at(text, i) == 0) {
      if (first == npos) first = i;
      end = i + length;
    }
    i += length;
  }
  if (first == npos) return {};
  return std::string(text.substr(first, end - first));
}

std::string remove_spaces(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = text::char_length_at(text, i);
    if (space_length_at(text, i) == 0) kept.append(text.substr(i, length));
    i += length;
  }
  return kept;
}

std::vector<std::string> split_text(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    if (!text.empty()) pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t at = find_text(text, separator, start);
    if (at == npos) {
      pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  return pieces;
}

std::string header_value(std::string_view line) {
  const std::size_t colon = find_text(line, ":");
  if (colon == npos) return {};
  return trim_spaces(line.substr(colon + 1));
}

std::string cookie_name(std::string_view item) {
  const std::size_t equals = find_text(item, "=");
  return trim_spaces(item.substr(0, equals));
}

std::string merge_cookies(std::string& old_cookies, std::string& new_cookies) {
  old_cookies = remove_spaces(old_cookies);
  new_cookies = remove_spaces(new_cookies);
  std::vector<std::string> merged = split_text(new_cookies, ";");
  // An earlier item is compared with everything merged so far, earlier items
  // included, so a name held twice before is kept once.
  for (const std::string& old_item : split_text(old_cookies, ";")) {
    const std::string name = cookie_name(old_item);
    bool held = false;
    for (const std::string& item : merged) held = held || cookie_name(item) == name;
    if (!held) merged.push_back(old_item);
  }
  old_cookies.clear();
  for (const std::string& item : merged) {
    if (!item.ends_with("=deleted")) old_cookies += item + "; ";
  }
  if (!old_cookies.empty()) old_cookies.resize(old_cookies.size() - 2);
  return old_cookies;
}

}  // namespace http
