#pragma once

// Marker-based operations on GB18030 text: the card fields are cut out of the
// result box, the notice sections out of the notice page and the index out of
// a member path by searching for the text around them. Positions are 1-based
// byte positions; every search steps over double-byte characters whole, so a
// marker is never found straddling two characters.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace text {

// The text after the first `start` marker (at or after `start_position`) up to
// the next `end` marker; empty when either is missing. "#引号" in a marker
// stands for a double quote.
std::string text_between(std::string_view text, std::string_view start, std::string_view end,
                         long start_position = 1, bool ignore_case = false);

// Where a value cut by markers lies in its text: bytes [begin, end).
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;

  bool operator==(const TextSpan&) const = default;
};

// Where text_between's value lies; nullopt when it finds none.
std::optional<TextSpan> span_between(std::string_view text, std::string_view start,
                                     std::string_view end, long start_position = 1,
                                     bool ignore_case = false);

// Where the value of text_after_last(text, marker) lies; nullopt when the
// marker is missing.
std::optional<TextSpan> span_after_last(std::string_view text, std::string_view marker);

// The text after the last occurrence of `marker`. With a start position, only
// the bytes before it are searched.
std::string text_after_last(std::string_view text, std::string_view marker,
                            std::optional<long> start_position = std::nullopt,
                            bool ignore_case = false);

// Non-overlapping occurrences of `search` in `text`.
int count_occurrences(std::string_view text, std::string_view search, bool case_sensitive = false);

struct ReplacePair {
  std::string_view find;
  std::string_view replacement;
};

struct ReplaceOptions {
  std::optional<long> count = std::nullopt;  // at most this many replacements per pair
  long start_position = 1;                   // bytes before it stay unchanged
  bool case_sensitive = false;
};

// Applies the pairs in order, each to the result of the previous one.
std::string replace_pairs(std::string_view text, std::span<const ReplacePair> pairs,
                          const ReplaceOptions& options = {});

inline std::string replace_pairs(std::string_view text, std::initializer_list<ReplacePair> pairs,
                                 const ReplaceOptions& options = {}) {
  return replace_pairs(text, std::span<const ReplacePair>(pairs.begin(), pairs.size()), options);
}

}  // namespace text
