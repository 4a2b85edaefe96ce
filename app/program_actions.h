#pragma once

// What the program's MainWindow does beyond the shell: the subsystems above
// the shell, handed in as one set, so that main() and the tests wire the same.

#include "shell/main_window.h"

namespace app {

shell::MainWindowActions program_actions();

}  // namespace app
