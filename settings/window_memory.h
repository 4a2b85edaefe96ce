#pragma once

// The window as the clerk left it (the two choices, the column widths, the
// window's place), kept in the settings file beside the service settings.

#include <string>

#include "shell/main_window.h"

namespace settings {

// What the file keeps; nothing for a missing, unreadable or damaged file, and
// nothing for a value that is not one the program writes.
shell::WindowMemory recall_window(const std::string& path);

// Writes the memory into the file, keeping every other value in it. A file
// that cannot be read or is damaged is left as it is: the clerk's service
// settings in it are worth more than a column width. False when not written.
bool remember_window(const std::string& path, const shell::WindowMemory& memory);

}  // namespace settings
