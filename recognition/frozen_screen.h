#pragma once

// The frozen screen a capture is framed on: asked of the session's screen
// source, and cut down to the primary screen, which the overlay covers.

#include <functional>
#include <memory>
#include <string>

#include "platform/screen_source.h"
#include "platform/ui.h"

namespace recognition {

// What the user reads in the result box when the screen cannot be had.
extern const std::string CAPTURE_DENIED_MESSAGE;
extern const std::string CAPTURE_UNSUPPORTED_MESSAGE;

struct FrozenScreen {
  ui::ScreenSnapshot screen;  // pixels only when the screen was had
  std::string failure;        // what to tell the user; empty when cancelled
  bool usable() const { return !screen.pixels.empty(); }
};

// UI thread, our windows already off the screen.
FrozenScreen freeze_primary_screen(ui::ScreenSource& source);
// The same with the session's source (or the one tests put in its place).
FrozenScreen freeze_primary_screen();

// Tests replace the session's source; an empty function restores it.
using ScreenSourceFactory = std::function<std::unique_ptr<ui::ScreenSource>()>;
void set_screen_source_for_tests(ScreenSourceFactory factory);

// The primary screen's part of `picture`, at the picture's own resolution,
// its device pixel ratio being what that part really holds per logical
// pixel. Empty pixels when the picture does not show that screen.
ui::ScreenSnapshot primary_screen_of(const ui::DesktopPicture& picture);

}  // namespace recognition
