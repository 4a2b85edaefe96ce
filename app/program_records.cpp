#include "app/program_records.h"

#include "platform/private_files.h"
#include "shell/records_table.h"

namespace app {
namespace {

void add_line(std::string& lines, const std::string& line) {
  if (line.empty()) return;
  if (!lines.empty()) lines += "\r\n";
  lines += line;
}

}  // namespace

store::OpenedStore open_program_records(shell::MainWindowActions& actions) {
  store::OpenedStore opened = store::open_records_store(platform::app_data_folder());
  add_line(actions.startup_note, opened.note);
  add_line(actions.startup_note, shell::restored_records_line(opened.records));
  return opened;
}

void show_program_records(ui::Window& main_window, store::OpenedStore opened) {
  if (!opened.store) return;
  shell::restore_records(main_window, std::move(opened.store), std::move(opened.records));
}

}  // namespace app
