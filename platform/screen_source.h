#pragma once

// Where the frozen screen of a capture comes from. An X11 desktop lets any
// program read the screen, so the toolkit's own grab does. A Wayland
// compositor does not: there the toolkit's grab gives a null picture (sway,
// weston and gnome-shell alike), and the only way in is the desktop portal's
// Screenshot call, which may ask the user first and may say no. The session
// decides which source is used.

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace ui {

// One screen of the desktop, in logical desktop coordinates.
struct DesktopScreen {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double device_pixel_ratio = 1.0;
  bool primary = false;
};

// A picture of part of the desktop. `image.origin_x`, `image.origin_y`,
// `image.logical_width` and `image.logical_height` give the logical desktop
// area it shows; `image.width` and `image.height` are its real device pixels.
// `screens` are the screens inside that area.
struct DesktopPicture {
  ScreenSnapshot image;
  std::vector<DesktopScreen> screens;
};

enum class GrabStatus {
  taken,        // `picture` holds the desktop
  cancelled,    // the user closed the desktop's dialog
  denied,       // the desktop refused us the screen
  unsupported,  // no way to read the screen here, no answer in time, or no picture in the answer
};

struct GrabOutcome {
  GrabStatus status = GrabStatus::unsupported;
  DesktopPicture picture;  // empty unless `taken`
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // UI thread; our own windows must already be off the screen. Never gives a
  // `taken` outcome without pixels.
  virtual GrabOutcome grab_desktop() = 0;
};

enum class ScreenSourceKind { toolkit_grab, desktop_portal };

// Wayland, whether the toolkit talks Wayland itself or runs through XWayland
// (where the X root window shows none of the Wayland windows), asks the
// portal; everything else grabs through the toolkit.
ScreenSourceKind screen_source_kind(std::string_view platform_name, std::string_view session_type);

// How long the portal may take to answer before we tell the user the desktop
// cannot give us the screen. The first request on GNOME shows the desktop's
// own permission question, which a person answers within this time.
inline constexpr std::chrono::milliseconds PORTAL_ANSWER_TIME_OUT{10000};

// The primary screen, read by the toolkit.
std::unique_ptr<ScreenSource> toolkit_grab_source();
// The whole desktop from org.freedesktop.portal.Screenshot on the session bus.
std::unique_ptr<ScreenSource> desktop_portal_source(
    std::chrono::milliseconds answer_time_out = PORTAL_ANSWER_TIME_OUT);
// The source for the running session (the toolkit's platform name and
// XDG_SESSION_TYPE).
std::unique_ptr<ScreenSource> screen_source_for_session();

}  // namespace ui
