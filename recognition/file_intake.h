#pragma once

// Pictures dropped on MainWindow: a ".jpg" or ".png" file of at most 400,000
// bytes is shown and recognised at once; anything else is refused with a line
// in the result box.

#include <cstdint>
#include <string>

#include "platform/ui.h"

namespace recognition {

inline constexpr std::uint64_t MAX_PICTURE_FILE_BYTES = 400000;

// The extension as the last component of the path has it, from its last "."
// to the end; empty when that component has no ".".
std::string path_extension(const std::string& path);

// Handles one drop; `paths` is one path, or several each followed by "\r\n".
void accept_dropped_file(ui::Window& main_window, const std::string& paths);

}  // namespace recognition
