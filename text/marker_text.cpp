#include "text/marker_text.h"

#include "text/gb18030_char.h"

namespace text {
namespace {

constexpr std::size_t npos = std::string_view::npos;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `marker` stands at byte `at` of `text`, walking both character by
// character so that a match begins and ends on character boundaries. Case is
// folded only for single-byte characters: the trail byte of a Chinese
// character may be an ASCII letter and must still compare exactly.
bool matches_at(std::string_view text, std::size_t at, std::string_view marker, bool ignore_case) {
  if (marker.size() > text.size() - at) return false;
  std::size_t i = 0;
  while (i < marker.size()) {
    const std::size_t length = char_length_at(marker, i);
    if (char_length_at(text, at + i) != length) return false;
    if (length == 1) {
      const char a = text[at + i];
      const char b = marker[i];
      if (ignore_case ? ascii_lower(a) != ascii_lower(b) : a != b) return false;
    } else if (text.compare(at + i, length, marker, i, length) != 0) {
      return false;
    }
    i += length;
  }
  return true;
}

// The first character boundary at or after `from`: a caller's start position
// may fall inside a double-byte character.
std::size_t boundary_at_or_after(std::string_view text, std::size_t from) {
  std::size_t i = 0;
  while (i < from && i < text.size()) i += char_length_at(text, i);
  return i;
}

// First place at or after the character boundary `from` where `marker`
// stands, looking only at matches that end at or before `limit`. An empty
// marker is found at the first boundary of a non-empty searched part. Repeat
// searches start right behind the last match, itself a boundary, so that a
// text with many matches is walked once, not once per match.
std::size_t find_first(std::string_view text, std::string_view marker, std::size_t from,
                       bool ignore_case, std::size_t limit = npos) {
  if (limit > text.size()) limit = text.size();
  for (std::size_t i = from; i < limit; i += char_length_at(text, i)) {
    if (marker.empty()) return i;
    if (i + marker.size() > limit) return npos;
    if (matches_at(text, i, marker, ignore_case)) return i;
  }
  return npos;
}

std::string with_quotes(std::string_view marker) {
  // "#引号" in GBK, spelt as bytes so that the file needs no charset option.
  static constexpr std::string_view quote_word = "#\xD2\xFD\xBA\xC5";
  std::string result;
  result.reserve(marker.size());
  std::size_t i = 0;
  while (i < marker.size()) {
    if (marker.compare(i, quote_word.size(), quote_word) == 0) {
      result += '"';
      i += quote_word.size();
    } else {
      result += marker[i++];
    }
  }
  return result;
}

}  // namespace

std::optional<TextSpan> span_between(std::string_view text, std::string_view start,
                                     std::string_view end, long start_position, bool ignore_case) {
  const std::string start_marker = with_quotes(start);
  const std::string end_marker = with_quotes(end);
  const std::size_t from = start_position < 1 ? 0 : static_cast<std::size_t>(start_position - 1);
  const std::size_t p =
      find_first(text, start_marker, boundary_at_or_after(text, from), ignore_case);
  if (p == npos) return std::nullopt;
  const std::size_t v = p + start_marker.size();
  const std::size_t q = find_first(text, end_marker, v, ignore_case);
  if (q == npos) return std::nullopt;
  return TextSpan{v, q};
}

std::string text_between(std::string_view text, std::string_view start, std::string_view end,
                         long start_position, bool ignore_case) {
  const auto span = span_between(text, start, end, start_position, ignore_case);
  if (!span) return {};
  return std::string(text.substr(span->begin, span->end - span->begin));
}

std::optional<TextSpan> span_after_last(std::string_view text, std::string_view marker) {
  if (text.empty()) return std::nullopt;
  if (marker.empty()) return TextSpan{0, text.size()};
  std::size_t last = npos;
  for (std::size_t at = find_first(text, marker, 0, false, text.size()); at != npos;
       at = find_first(text, marker, at + char_length_at(text, at), false, text.size())) {
    last = at;
  }
  if (last == npos) return std::nullopt;
  return TextSpan{last + marker.size(), text.size()};
}

std::string text_after_last(std::string_view text, std::string_view marker,
                            std::optional<long> start_position, bool ignore_case) {
  std::size_t limit = text.size();
  if (start_position && *start_position <= static_cast<long>(text.size())) {
    limit = *start_position <= 1 ? 0 : static_cast<std::size_t>(*start_position - 1);
  }
  if (limit == 0) return {};
  if (marker.empty()) return std::string(text);
  std::size_t last = npos;
  for (std::size_t at = find_first(text, marker, 0, ignore_case, limit); at != npos;
       at = find_first(text, marker, at + char_length_at(text, at), ignore_case, limit)) {
    last = at;
  }
  if (last == npos) return {};
  return std::string(text.substr(last + marker.size()));
}

int count_occurrences(std::string_view text, std::string_view search, bool case_sensitive) {
  if (text.empty() || search.empty()) return 0;
  int count = 0;
  for (std::size_t at = find_first(text, search, 0, !case_sensitive); at != npos;
       at = find_first(text, search, at + search.size(), !case_sensitive)) {
    ++count;
  }
  return count;
}

namespace {

std::string replace_one_pair(std::string_view text, const ReplacePair& pair,
                             const ReplaceOptions& options) {
  if (pair.find.empty()) return std::string(text);
  const std::size_t from =
      options.start_position < 1 ? 0 : static_cast<std::size_t>(options.start_position - 1);
  if (from >= text.size()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  long replaced = 0;
  for (std::size_t at =
           find_first(text, pair.find, boundary_at_or_after(text, from), !options.case_sensitive);
       at != npos;
       at = find_first(text, pair.find, at + pair.find.size(), !options.case_sensitive)) {
    if (options.count && replaced >= *options.count) break;
    result.append(text.substr(copied, at - copied));
    result.append(pair.replacement);
    copied = at + pair.find.size();
    ++replaced;
  }
  result.append(text.substr(copied));
  return result;
}

}  // namespace

std::string replace_pairs(std::string_view text, std::span<const ReplacePair> pairs,
                          const ReplaceOptions& options) {
  std::string current(text);
  for (const ReplacePair& pair : pairs) current = replace_one_pair(current, pair, options);
  return current;
}

}  // namespace text
