#pragma once

// Pictures dropped on MainWindow: a ".jpg" or ".png" file of at most 400,000
// bytes (or larger, scaled down to fit, when the clerk chose so) is shown and
// recognised at once; anything else is refused with a line in the result box.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace recognition {

inline constexpr std::uint64_t MAX_PICTURE_FILE_BYTES = 400000;

// Whether a dropped picture over MAX_PICTURE_FILE_BYTES is scaled down and
// re-encoded to fit instead of being refused (off unless the clerk chose it).
void downscale_large_pictures(bool on);

// Whether a dropped file of this size is taken: within the limit, or over it
// when large pictures are scaled down (up to a size no card's photo reaches).
bool accepted_size(std::uint64_t size);

// The extension as the last component of the path has it, from its last "."
// to the end; empty when that component has no ".".
std::string path_extension(const std::string& path);

// Handles a drop of one file: shown and recognised, or refused.
void accept_dropped_file(ui::Window& main_window, const std::string& path);

// Handles any drop: several files or a folder start a batch; one file is
// read as a single picture.
void accept_dropped_files(ui::Window& main_window, const std::vector<std::string>& paths);

// Ctrl+V: copied files as a drop of them; a picture recognised as a capture
// is (shown, then one recognition); anything else is refused with a line in
// the result box.
void paste_from_clipboard(ui::Window& main_window);

}  // namespace recognition
