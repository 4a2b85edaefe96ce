#include "recognition/screen_capture.h"

#include "recognition/bmp_file.h"
#include "recognition/frozen_screen.h"
#include "shell/result_box.h"

#include <cstddef>
#include <optional>
#include <span>

namespace recognition {

CaptureState g_capture_state;

namespace {

// MainWindow needs this long to leave the screen (the window manager and any
// compositor redraw what lay beneath it) before the screen is frozen.
constexpr int HIDE_SETTLE_MS = 200;

// One capture in progress: the windows and the frozen screen the canvas
// events work on.
struct CaptureSession {
  ui::Window& main_window;
  ui::Window& capture_window;
  const ui::ScreenSnapshot& screen;
  PixelSize canvas;
  // The inside of the rectangle chosen; none while nothing is.
  std::optional<std::string> picture;
};

PixelSize logical_size(const ui::ScreenSnapshot& screen) {
  return PixelSize{screen.logical_width, screen.logical_height};
}

bool usable(const ui::ScreenSnapshot& screen) {
  return screen.width > 0 && screen.height > 0 && screen.logical_width > 0 &&
         screen.logical_height > 0 &&
         screen.pixels.size() ==
             static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height);
}

void canvas_left_pressed(int x, int y) {
  g_capture_state.press_x = x;
  g_capture_state.press_y = y;
  g_capture_state.dragging = true;
}

void canvas_pointer_moved(CaptureSession& session, int x, int y) {
  if (!g_capture_state.dragging) return;
  g_capture_state.pointer_x = x;
  g_capture_state.pointer_y = y;
  session.capture_window.clear_canvas(画板);
  session.capture_window.draw_rectangle(画板, g_capture_state.press_x, g_capture_state.press_y,
                                        g_capture_state.pointer_x, g_capture_state.pointer_y);
}

void canvas_left_released(CaptureSession& session, int x, int y) {
  // A release without a press on this overlay (the button was held down
  // before it opened) frames nothing yet.
  if (!g_capture_state.dragging) return;
  g_capture_state.dragging = false;
  g_capture_state.release_x = x;
  g_capture_state.release_y = y;
  const CanvasRect inside = inside_of_outline(g_capture_state.press_x, g_capture_state.press_y,
                                              g_capture_state.release_x, g_capture_state.release_y);
  session.picture = grab_screen_bmp(session.screen, session.canvas, inside);
  // Last: closing ends the modal loop that `session` lives in.
  session.capture_window.close();
}

void canvas_mouse(CaptureSession& session, const ui::MouseEvent& event) {
  switch (event.action) {
    case ui::MouseAction::left_pressed:
      canvas_left_pressed(event.x, event.y);
      break;
    case ui::MouseAction::moved:
      canvas_pointer_moved(session, event.x, event.y);
      break;
    case ui::MouseAction::left_released:
      canvas_left_released(session, event.x, event.y);
      break;
    case ui::MouseAction::right_pressed:
      // Cancel: no picture, and the drag ends here so that the next overlay
      // does not draw from this press point.
      g_capture_state.dragging = false;
      session.capture_window.close();
      break;
  }
}

}  // namespace

ui::WindowLayout capture_window_layout(PixelSize canvas) {
  ui::WindowLayout layout;
  layout.name = CaptureWindow;
  layout.frameless = true;
  layout.full_screen = true;
  layout.minimise_box = false;
  // Esc cancels like the right button: a full-screen overlay must never trap
  // a user whose mouse has failed.
  layout.close_on_escape = true;
  ui::add_control(layout, 画板, ui::ControlKind::canvas, 0, 0, canvas.width, canvas.height);
  return layout;
}

std::string grab_screen_bmp(const ui::ScreenSnapshot& screen, PixelSize canvas, CanvasRect area) {
  if (area.width < 1 || area.height < 1 || !usable(screen)) return {};
  const SnapshotRect cut = canvas_to_snapshot(area, canvas, PixelSize{screen.width, screen.height});
  if (cut.width < 1 || cut.height < 1) return {};
  const std::size_t first =
      static_cast<std::size_t>(cut.y) * static_cast<std::size_t>(screen.width) +
      static_cast<std::size_t>(cut.x);
  return encode_bmp(std::span<const std::uint32_t>(screen.pixels).subspan(first), screen.width,
                    cut.width, cut.height, screen.bits_per_pixel);
}

std::optional<std::string> start_capture(ui::Window& main_window) {
  main_window.hide();
  ui::wait_processing_events(HIDE_SETTLE_MS);

  // The overlay shows this frozen image and the grab cuts from the same
  // image, so the picture is exactly what the user framed and never holds
  // the outline drawn over it.
  const FrozenScreen frozen = freeze_primary_screen();
  if (!frozen.usable()) {
    // Nothing to frame: say why (nothing when the user cancelled the
    // desktop's dialog) and recognise nothing.
    if (!frozen.failure.empty()) shell::show_message(main_window, frozen.failure);
    main_window.show();
    return std::nullopt;
  }
  const ui::ScreenSnapshot& screen = frozen.screen;

  // Every capture starts without a drag: one cancelled by Esc mid-drag never
  // saw its release.
  g_capture_state.dragging = false;
  const PixelSize canvas = logical_size(screen);
  ui::Window capture_window(capture_window_layout(canvas));
  capture_window.set_canvas_background(画板, screen);
  capture_window.set_canvas_pen(画板, CAPTURE_PEN_RGB);
  CaptureSession session{main_window, capture_window, screen, canvas, std::nullopt};
  capture_window.on_mouse(
      画板, [&session](const ui::MouseEvent& event) { canvas_mouse(session, event); });
  capture_window.on_destroyed([&main_window] { main_window.show(); });
  capture_window.run_modal();
  return session.picture;
}

}  // namespace recognition
