#include "recognition/frozen_screen.h"

#include "recognition/capture_geometry.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace recognition {

const std::string CAPTURE_DENIED_MESSAGE =
    "没有获得截屏权限，请在系统设置中允许本软件截屏，或把图片拖入窗口。";
const std::string CAPTURE_UNSUPPORTED_MESSAGE = "当前桌面不支持截屏，请把图片拖入窗口。";

namespace {

ScreenSourceFactory& screen_source_for_tests() {
  static ScreenSourceFactory factory;
  return factory;
}

bool holds_its_pixels(const ui::ScreenSnapshot& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() ==
             static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
}

}  // namespace

ui::ScreenSnapshot primary_screen_of(const ui::DesktopPicture& picture) {
  const ui::ScreenSnapshot& image = picture.image;
  const auto primary = std::find_if(picture.screens.begin(), picture.screens.end(),
                                    [](const ui::DesktopScreen& s) { return s.primary; });
  if (primary == picture.screens.end() || !holds_its_pixels(image)) return {};
  const SnapshotRect cut = screen_in_desktop_picture(
      DesktopRect{primary->x, primary->y, primary->width, primary->height},
      DesktopRect{image.origin_x, image.origin_y, image.logical_width, image.logical_height},
      PixelSize{image.width, image.height});
  if (cut.width < 1 || cut.height < 1) return {};

  ui::ScreenSnapshot screen;
  screen.width = cut.width;
  screen.height = cut.height;
  screen.logical_width = primary->width;
  screen.logical_height = primary->height;
  screen.device_pixel_ratio = static_cast<double>(cut.width) / primary->width;
  screen.origin_x = primary->x;
  screen.origin_y = primary->y;
  screen.bits_per_pixel = image.bits_per_pixel;
  screen.pixels.reserve(static_cast<std::size_t>(cut.width) * static_cast<std::size_t>(cut.height));
  for (int y = cut.y; y < cut.y + cut.height; ++y) {
    const auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width + cut.x;
    screen.pixels.insert(screen.pixels.end(), row, row + cut.width);
  }
  return screen;
}

FrozenScreen freeze_primary_screen(ui::ScreenSource& source) {
  const ui::GrabOutcome outcome = source.grab_desktop();
  FrozenScreen frozen;
  switch (outcome.status) {
    case ui::GrabStatus::taken:
      frozen.screen = primary_screen_of(outcome.picture);
      // A picture that does not show our screen is as good as none.
      if (!frozen.usable()) frozen.failure = CAPTURE_UNSUPPORTED_MESSAGE;
      break;
    case ui::GrabStatus::cancelled:
      break;
    case ui::GrabStatus::denied:
      frozen.failure = CAPTURE_DENIED_MESSAGE;
      break;
    case ui::GrabStatus::unsupported:
      frozen.failure = CAPTURE_UNSUPPORTED_MESSAGE;
      break;
  }
  return frozen;
}

FrozenScreen freeze_primary_screen() {
  const std::unique_ptr<ui::ScreenSource> source =
      screen_source_for_tests() ? screen_source_for_tests()() : ui::screen_source_for_session();
  return freeze_primary_screen(*source);
}

void set_screen_source_for_tests(ScreenSourceFactory factory) {
  screen_source_for_tests() = std::move(factory);
}

}  // namespace recognition
