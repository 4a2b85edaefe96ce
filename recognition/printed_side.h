#pragma once

// Which side of an identity card general text recognition read, told by the
// captions the card prints: a front prints 姓名 and 公民身份号码, a back
// 签发机关 and 有效期限 under 中华人民共和国 / 居民身份证. A page may show
// both (a photocopy of both sides); lines with no caption show no card.

#include <optional>
#include <string>
#include <vector>

#include "shell/record_fields.h"
#include "shell/records_model.h"

namespace recognition {

struct PrintedCard {
  bool front = false;
  bool back = false;
  // The fields of each side shown, cut by the captions from that side's own
  // lines; line breaks removed.
  shell::IdCardRecord fields;
};

// The lowest character probability of each line, where the answer gave one.
using LineFigures = std::vector<std::optional<double>>;

// `figures`, one per line when given, give each field the lowest figure of
// the lines its value was cut from.
PrintedCard read_printed_card(const std::vector<std::string>& lines,
                              const LineFigures& figures = {});

// The fields of one side cut from the lines of general text recognition
// ("\r\n" after each) by the captions printed on the card; line breaks
// removed. `figures` as for read_printed_card.
shell::IdCardRecord cut_printed_fields(const std::string& lines, shell::CardSide side,
                                       const LineFigures& figures = {});

// Whether any field of the side was read.
bool has_front_fields(const shell::IdCardRecord& record);
bool has_back_fields(const shell::IdCardRecord& record);

}  // namespace recognition
