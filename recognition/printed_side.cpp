#include "recognition/printed_side.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "shell/record_fields.h"
#include "text/marker_text.h"

namespace recognition {
namespace {

using Lines = std::vector<std::string>;

bool holds(const std::string& line, std::string_view caption) {
  return text::count_occurrences(line, caption, true) > 0;
}

bool is_front_caption(const std::string& line) {
  return holds(line, "姓名") || holds(line, "公民身份号码");
}

bool is_back_caption(const std::string& line) {
  return holds(line, "签发机关") || holds(line, "有效期限") || holds(line, "中华人民共和国") ||
         holds(line, "居民身份证");
}

std::optional<std::size_t> first_line(const Lines& lines, bool (*caption)(const std::string&)) {
  const auto found = std::find_if(lines.begin(), lines.end(), caption);
  if (found == lines.end()) return std::nullopt;
  return static_cast<std::size_t>(found - lines.begin());
}

std::string without_line_breaks(const std::string& value, bool drop_dots) {
  if (drop_dots) return text::replace_pairs(value, {{"\r\n", ""}, {".", ""}});
  return text::replace_pairs(value, {{"\r\n", ""}});
}

LineFigures figures_of_lines(const LineFigures& figures, std::size_t begin, std::size_t end) {
  if (figures.size() < end) return {};
  return LineFigures(figures.begin() + static_cast<std::ptrdiff_t>(begin),
                     figures.begin() + static_cast<std::ptrdiff_t>(end));
}

std::string joined(const Lines& lines, std::size_t begin, std::size_t end) {
  std::string text;
  for (std::size_t i = begin; i < end; ++i) text += lines[i] + "\r\n";
  return text;
}

constexpr std::string_view kLineBreak = "\r\n";

// The value's span without the line breaks at its ends, so that a value
// printed on the line after its caption is not taken for the caption's line.
text::TextSpan without_breaks_around(std::string_view lines, text::TextSpan span) {
  while (span.end - span.begin >= kLineBreak.size() &&
         lines.substr(span.begin, kLineBreak.size()) == kLineBreak)
    span.begin += kLineBreak.size();
  while (span.end - span.begin >= kLineBreak.size() &&
         lines.substr(span.end - kLineBreak.size(), kLineBreak.size()) == kLineBreak)
    span.end -= kLineBreak.size();
  return span;
}

std::size_t line_at(std::string_view lines, std::size_t offset) {
  return static_cast<std::size_t>(
      text::count_occurrences(lines.substr(0, offset), kLineBreak, true));
}

// The lowest figure of the lines a value spans; none when a line of it has
// none, since then its doubt is not known.
std::optional<double> lowest_figure(std::string_view lines, text::TextSpan span,
                                    const LineFigures& figures) {
  span = without_breaks_around(lines, span);
  if (span.begin >= span.end) return std::nullopt;
  std::optional<double> lowest;
  for (std::size_t line = line_at(lines, span.begin); line <= line_at(lines, span.end - 1);
       ++line) {
    if (line >= figures.size() || !figures[line]) return std::nullopt;
    lowest = std::min(lowest.value_or(1.0), *figures[line]);
  }
  return lowest;
}

}  // namespace

shell::IdCardRecord cut_printed_fields(const std::string& lines, shell::CardSide side,
                                       const LineFigures& figures) {
  shell::IdCardRecord record;
  for (const shell::RecordField& field : shell::record_fields()) {
    if (field.side != side) continue;
    const std::optional<text::TextSpan> span =
        field.printed_end.empty()
            ? text::span_after_last(lines, field.printed_start)
            : text::span_between(lines, field.printed_start, field.printed_end);
    if (!span) continue;
    const std::string value = lines.substr(span->begin, span->end - span->begin);
    record.*field.member = without_line_breaks(value, field.printed_drop_dots);
    if (!(record.*field.member).empty())
      record.lowest_probability.*field.lowest_probability = lowest_figure(lines, *span, figures);
  }
  return record;
}

PrintedCard read_printed_card(const Lines& lines, const LineFigures& figures) {
  PrintedCard card;
  const std::optional<std::size_t> front_at = first_line(lines, is_front_caption);
  std::optional<std::size_t> back_at;
  const bool emblem_title =
      std::any_of(lines.begin(), lines.end(),
                  [](const auto& l) { return holds(l, "中华人民共和国"); }) &&
      std::any_of(lines.begin(), lines.end(), [](const auto& l) { return holds(l, "居民身份证"); });
  const bool back_captions = std::any_of(lines.begin(), lines.end(), [](const auto& l) {
    return holds(l, "签发机关") || holds(l, "有效期限");
  });
  if (back_captions || emblem_title) back_at = first_line(lines, is_back_caption);
  card.front = front_at.has_value();
  card.back = back_at.has_value();
  // Each side's fields from its own lines: on a page the front's last field
  // (the number) would otherwise run on into the back's lines. A page is
  // read top to bottom, so each side's lines start at its first caption.
  std::size_t front_begin = 0, front_end = lines.size();
  std::size_t back_begin = 0, back_end = lines.size();
  if (card.front && card.back) {
    if (*front_at < *back_at) {
      front_end = back_begin = *back_at;
    } else {
      back_end = front_begin = *front_at;
    }
  }
  const auto cut = [&](std::size_t begin, std::size_t end, shell::CardSide side) {
    shell::copy_side(
        card.fields,
        cut_printed_fields(joined(lines, begin, end), side, figures_of_lines(figures, begin, end)),
        side);
  };
  if (card.front) cut(front_begin, front_end, shell::CardSide::front);
  if (card.back) cut(back_begin, back_end, shell::CardSide::back);
  return card;
}

bool has_front_fields(const shell::IdCardRecord& r) {
  return !(r.name.empty() && r.sex.empty() && r.ethnicity.empty() && r.birth_date.empty() &&
           r.address.empty() && r.id_number.empty());
}

bool has_back_fields(const shell::IdCardRecord& r) {
  return !(r.issuing_authority.empty() && r.issue_date.empty() && r.expiry_date.empty());
}

}  // namespace recognition
