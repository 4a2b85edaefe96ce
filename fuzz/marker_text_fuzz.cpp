// The marker text cuts over any text and markers: the card fields, the
// notice sections and member-path indices are cut this way from text that
// came over the network. Every cut is a piece of the text it was cut from.

#include "text/marker_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Splits the input at its first two NUL bytes: text, start marker, end marker.
struct Pieces {
  std::string_view text, start, end;
};

Pieces split(std::string_view input) {
  Pieces pieces{input, {}, {}};
  const std::size_t first = input.find('\0');
  if (first == std::string_view::npos) return pieces;
  pieces.text = input.substr(0, first);
  const std::string_view rest = input.substr(first + 1);
  const std::size_t second = rest.find('\0');
  pieces.start = rest.substr(0, second);
  if (second != std::string_view::npos) pieces.end = rest.substr(second + 1);
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Pieces p = split(std::string_view(reinterpret_cast<const char*>(data), size));
  const long position = static_cast<long>(size % 7) - 2;  // before, at and past the start
  for (const bool ignore_case : {false, true}) {
    const std::string between = text::text_between(p.text, p.start, p.end, position, ignore_case);
    if (p.text.find(between) == std::string_view::npos) std::abort();
    const std::string after = text::text_after_last(p.text, p.start, std::nullopt, ignore_case);
    if (!p.text.ends_with(after)) std::abort();
    (void)text::text_after_last(p.text, p.start, position, ignore_case);
    (void)text::count_occurrences(p.text, p.start, ignore_case);
  }
  const text::ReplacePair pairs[] = {{p.start, p.end}, {p.end, p.start}};
  (void)text::replace_pairs(p.text, pairs, {.count = std::nullopt, .start_position = position});
  return 0;
}
