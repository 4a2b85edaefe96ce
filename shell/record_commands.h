#pragma once

// The commands a clerk uses to check and correct rows: the table's pop-up
// menu, the correction button and deletion. Each takes the record it acts on
// when the user gives the command, before any confirmation box: a
// recognition that finishes while the box is open may add and select another
// row, and must not redirect the command to it.

#include <functional>
#include <string>

#include "platform/ui.h"
#include "shell/records_model.h"

namespace shell {

struct RecordMenuActions {
  std::function<void()> export_text;
  std::function<void()> export_csv;
  std::function<void()> start_batch;
  std::function<void()> stop_batch;
  std::function<void()> export_xlsx;
  std::function<void()> open_settings;
  std::function<void()> open_check_window;
  std::function<void()> open_scanner;
};

// Shows the menu 编辑 at the mouse position and runs the chosen item.
void open_record_menu(ui::Window& window, const RecordMenuActions& exports);

// Reads the edited labelled text back into the selected row.
void correct_selected_record(ui::Window& window);

// Deletes the selected rows after one question: the single-record question for one
// row (asked also when none is selected), one naming how many for several.
void delete_selected_records(ui::Window& window);

// The fields a correction reads from edited labelled text. Every field's
// value runs from its label to the next field's label; the last field read
// runs to the end. Without the word 签发机关 only the front fields are read
// (`with_back` false) and the identity number runs to the end.
IdCardRecord read_corrected_fields(const std::string& edited, bool& with_back);

}  // namespace shell
