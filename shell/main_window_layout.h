#pragma once

#include "platform/ui.h"

namespace shell {

// MainWindow as the user sees it: caption, outer size and every control with
// its place, initial state and text.
ui::WindowLayout main_window_layout();

}  // namespace shell
