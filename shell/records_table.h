#pragma once

// The records table: one row per identity card, front side first, back side
// second. The table is the only store of records; rows are cut out of the
// result box text by the captions around each value.

#include <array>
#include <string>

#include "platform/ui.h"

namespace shell {

struct IdCardRecord {
  std::string seq_no;
  std::string name;
  std::string sex;
  std::string ethnicity;
  std::string birth_date;
  std::string address;
  std::string id_number;
  std::string issuing_authority;
  std::string issue_date;
  std::string expiry_date;
};

// How the result box is laid out when a row is cut from it: the program's
// own labelled lines (identity-card recognition) or the card's printed lines
// (general text recognition).
enum class ResultTextLayout { labelled, ocr_lines };

inline constexpr int kRecordColumns = 10;

// Sets the table's ten column titles and widths.
void set_up_records_table(ui::Window& window);

// Front side: appends a row, fills columns 0 to 6 from the result box and
// selects it. Returns the new row's position.
int add_record_row(ui::Window& window, ResultTextLayout layout);

// Back side: fills columns 7 to 9 of the selected row; nothing without one.
void complete_record_row(ui::Window& window, ResultTextLayout layout);

// Shows the selected row as labelled lines; enables the correction button
// when the row has back-side data.
void show_selected_record(ui::Window& window);

std::string format_record_text(const IdCardRecord& record);
IdCardRecord read_record(const ui::Window& window, int row);

// Deletes a row together with its unexported mark.
void delete_record_row(ui::Window& window, int row);

// Each row of the program's records table carries a mark while it holds data
// added or changed since the last successful export; the question before
// closing depends on them. set_up_records_table starts without marks.
bool has_unexported_rows();
void mark_row_unexported(int row);
// After a successful export: every row is in a file now.
void mark_records_exported();

// Asked before anything that ends the program closes: the clerk confirms
// losing unexported rows. True when the program may end.
bool may_discard_records();

}  // namespace shell
