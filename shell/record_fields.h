#pragma once

// The nine fields of an identity-card record, in one table: the member of the
// record, the side of the card it is printed on, the key of the
// identity-card answer, the label of the labelled text, the list column, the
// titles of both exports and the captions printed on the card that a value
// is cut between when only general text recognition read it. Everything that
// names a field (answer reading, labelled text, correction, list columns,
// exports) walks this table, so a field is described in one place.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "shell/records_model.h"

namespace shell {

enum class CardSide { front, back };

struct RecordField {
  std::string IdCardRecord::*member;
  // Where the record keeps the figure the field was read with.
  std::optional<double> FieldProbabilities::*lowest_probability;
  CardSide side;
  // The member of the identity-card answer's "words_result".
  std::string_view answer_key;
  // Starts the field's line in the labelled text ("姓名：").
  std::string_view label;
  // Where a correction starts cutting the value; the label, except for the
  // identity number, which has always been cut after "号码：".
  std::string_view correction_start;
  std::string_view column_title;
  int column_width;
  std::string_view text_export_title;
  std::string_view csv_export_title;
  // General text recognition: the value lies between these captions printed
  // on the card; an empty end means after the last start caption.
  std::string_view printed_start;
  std::string_view printed_end;
  // Printed dates carry dots ("2010.01.01") that the record leaves out.
  bool printed_drop_dots;
};

inline constexpr int kRecordFieldCount = 9;

// In column order: the six front fields, then the three back fields.
const std::array<RecordField, kRecordFieldCount>& record_fields();

// The figure the field was read with, if any.
std::optional<double> lowest_probability(const IdCardRecord& record, const RecordField& field);

// Copies one side's fields from `from`, with the figures they were read with.
void copy_side(IdCardRecord& into, const IdCardRecord& from, CardSide side);

// Empties one side's fields and forgets their figures.
void clear_side(IdCardRecord& record, CardSide side);

// Column 0 of the list, before the fields: the sequence text.
std::string_view seq_no_column_title();
inline constexpr int kSeqNoColumnWidth = 50;

}  // namespace shell
