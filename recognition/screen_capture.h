#pragma once

// Screen-region capture: MainWindow steps aside, the screen is frozen in a
// borderless full-screen overlay, and the inside of the rectangle the user
// drags on it becomes a BMP picture, which the caller recognises.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui.h"
#include "recognition/capture_geometry.h"

namespace recognition {

inline const std::string CaptureWindow = "CaptureWindow";
inline const std::string 画板 = "画板";

// The outline's pen: solid, one pixel wide, green.
inline constexpr std::uint32_t CAPTURE_PEN_RGB = 0x00FF00;

// The pointer on the overlay's canvas (canvas space, logical pixels). Lives
// for the whole run; each capture starts without a drag, so nothing is drawn
// or framed from an earlier capture's press point.
struct CaptureState {
  std::int32_t press_x = 0;
  std::int32_t press_y = 0;
  std::int32_t pointer_x = 0;
  std::int32_t pointer_y = 0;
  std::int32_t release_x = 0;
  std::int32_t release_y = 0;
  bool dragging = false;
};
extern CaptureState g_capture_state;

// UI thread. Hides `main_window`, waits 200 ms while window messages are
// processed (so that it has really gone from the screen), freezes the screen
// in CaptureWindow and runs that window modally; MainWindow is visible again
// when this returns.
//
// The BMP bytes of the rectangle chosen with the left button (empty when the
// rectangle has no inside). None when the user cancelled with the right
// button or Esc, or cancelled the desktop's own screenshot dialog. None too
// when the screen cannot be had (refused, or no way to read it on this
// desktop): the result box says so and no overlay opens.
std::optional<std::string> start_capture(ui::Window& main_window);

// The layout of CaptureWindow for a screen of `canvas` logical pixels:
// borderless, covering the primary screen, the canvas 画板 at (0,0) filling it.
ui::WindowLayout capture_window_layout(PixelSize canvas);

// The BMP of `area` (canvas space) of the frozen `screen`, cut at the
// screen's own depth; `canvas` is the overlay canvas's logical size. Empty
// bytes when the area has no pixels or the snapshot cannot give them.
std::string grab_screen_bmp(const ui::ScreenSnapshot& screen, PixelSize canvas, CanvasRect area);

}  // namespace recognition
