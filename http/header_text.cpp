#include "http/header_text.h"

#include "text/gb18030_char.h"

#include <unordered_set>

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

char fold(char c, bool ignore_case) {
  return ignore_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `what` stands at the boundary `at`. Letters are folded only where
// they are characters of their own: the trail byte of a double-byte
// character may have a letter's value and stays as it is.
bool matches_at(std::string_view text, std::size_t at, std::string_view what, bool ignore_case) {
  if (text.size() - at < what.size()) return false;
  for (std::size_t k = 0; k < what.size();) {
    const std::size_t length = text::char_length_at(text, at + k);
    const bool single = length == 1;
    for (std::size_t b = 0; b < length && k < what.size(); ++b, ++k) {
      if (fold(text[at + k], ignore_case && single) != fold(what[k], ignore_case && single)) {
        return false;
      }
    }
  }
  return true;
}

// find_text from `start`, which must be a character boundary. Nothing is
// copied, so a walk over a long header text that goes on from its last match
// costs time in proportion to the text, not to the square of it.
std::size_t find_from_boundary(std::string_view text, std::string_view what, std::size_t start,
                               bool ignore_case) {
  for (std::size_t i = start; i < text.size(); i += text::char_length_at(text, i)) {
    if (text.size() - i < what.size()) return npos;
    if (!matches_at(text, i, what, ignore_case)) continue;
    // The match must also end on a character boundary of the text.
    std::size_t end = i;
    while (end < i + what.size()) end += text::char_length_at(text, end);
    if (end == i + what.size()) return i;
  }
  return npos;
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
  // Character boundaries are only known by walking from the start.
  std::size_t start = 0;
  while (start < from && start < text.size()) start += text::char_length_at(text, start);
  return find_from_boundary(text, what, start, ignore_case);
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
    // Each search goes on from the end of the last match, a boundary.
    const std::size_t at = find_from_boundary(text, separator, start, false);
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
  std::unordered_set<std::string> names;
  for (const std::string& item : merged) names.insert(cookie_name(item));
  // An earlier item is compared with everything merged so far, earlier items
  // included, so a name held twice before is kept once.
  for (const std::string& old_item : split_text(old_cookies, ";")) {
    if (names.insert(cookie_name(old_item)).second) merged.push_back(old_item);
  }
  old_cookies.clear();
  for (const std::string& item : merged) {
    if (!item.ends_with("=deleted")) old_cookies += item + "; ";
  }
  if (!old_cookies.empty()) old_cookies.resize(old_cookies.size() - 2);
  return old_cookies;
}

}  // namespace http
