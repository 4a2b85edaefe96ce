#pragma once

// The records the program keeps between runs: its records store, opened at
// start in the program's data folder, and the table filled from it.

#include "shell/main_window.h"
#include "store/records_database.h"

namespace app {

// Opens the store and adds what the clerk should know about it (records
// restored, a damaged file moved aside, a store that cannot be written) to
// the lines shown after the start-up lines.
store::OpenedStore open_program_records(shell::MainWindowActions& actions);

// Shows the records the store kept and backs the table by it; without a
// store the table works in memory.
void show_program_records(ui::Window& main_window, store::OpenedStore opened);

}  // namespace app
