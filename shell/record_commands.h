#pragma once

// The commands a clerk uses to check and correct rows: the table's pop-up
// menu, the correction button and deletion.

#include <functional>

#include "platform/ui.h"

namespace shell {

struct RecordMenuActions {
  std::function<void()> export_text;
  std::function<void()> export_csv;
  std::function<void()> export_xlsx;
  std::function<void()> open_settings;
};

// Shows the menu 编辑 at the mouse position and runs the chosen item.
void open_record_menu(ui::Window& window, const RecordMenuActions& exports);

// Reads the edited labelled text back into the selected row.
void correct_selected_record(ui::Window& window);

void delete_selected_record(ui::Window& window);

}  // namespace shell
