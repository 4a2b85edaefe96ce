#pragma once

// Checks that point the clerk at fields which disagree with each other or with
// what an identity card can say: the number's form and check character, the
// birth date and sex it encodes, the ethnic group, the validity period and
// the same number on two rows. Checks only read; they never change a field.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/records_model.h"

namespace shell {

// A field is doubtful when the recogniser read a character of it with a
// probability under this, or found ink it could not read at all (0). Chosen
// on the development cards and photos; DESIGN.md says how.
inline constexpr double kDoubtfulBelow = 0.85;
inline constexpr std::string_view kDoubtfulText = "识别把握不大，请对照原图核对。";

// A field of a record, named by its member.
using FieldMember = std::string IdCardRecord::*;

// One problem: the fields it concerns and a short text for their tooltips.
struct RecordProblem {
  std::vector<FieldMember> fields;
  std::string text;

  bool operator==(const RecordProblem&) const = default;
};

// A card date as a record holds it: "19900101", "1990.01.01", "1990-1-1",
// "1990/1/1" or "1990年1月1日", spaces around it ignored. Nothing when it is
// none of these or no day of the calendar.
std::optional<std::chrono::year_month_day> read_card_date(const std::string& text);

// The check character an 18-character number must end with, computed from its
// first 17 digits (ISO 7064 MOD 11-2); 0 when those are not 17 digits.
char id_number_check_character(const std::string& number);

// Whether the text is one of the 56 ethnic groups as a card prints it
// (without "族").
bool is_official_ethnic_group(const std::string& ethnicity);

// Whether a front and a back can be one person's card, by what the back says
// against the front: the bureau's place against the address, the issue date
// against the birth date, the validity term against the age at issue.
struct SidesVerdict {
  bool contradicted = false;  // some signal says they are two people's
  int agreements = 0;         // signals that confirm they are one person's
};
SidesVerdict compare_sides(const IdCardRecord& front, const IdCardRecord& back);

// The problems of one record on its own. Front checks apply when the record
// has any front field, back checks when it has any back field, the
// cross-side check when it has both; a record with one side only is flagged
// as missing the other (a front only when a batch found no back for it); `today`
// decides what lies in the future and what has expired. Each field read with
// a figure under kDoubtfulBelow is flagged with kDoubtfulText.
std::vector<RecordProblem> check_record(const IdCardRecord& record,
                                        std::chrono::year_month_day today);

// The problems of every record, in the same order: each record's own, and an
// ID number that another record carries too.
std::vector<std::vector<RecordProblem>> check_records(const std::vector<IdCardRecord>& records,
                                                      std::chrono::year_month_day today);

// The tooltip of one cell: the texts of the problems that concern the field,
// one a line; empty when none does.
std::string problems_text(const std::vector<RecordProblem>& problems, FieldMember field);

// The date on this machine's calendar, which the checks measure expiry and
// future dates against.
std::chrono::year_month_day local_today();

// The line under the table: "N 条记录需要核对", or empty when every record is
// clean.
std::string records_to_check_text(const std::vector<std::vector<RecordProblem>>& problems);

}  // namespace shell
