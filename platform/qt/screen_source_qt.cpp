#include "platform/screen_source.h"

#include "platform/qt/desktop_picture_qt.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace ui {
namespace {

class ToolkitGrab : public ScreenSource {
 public:
  GrabOutcome grab_desktop() override {
    GrabOutcome outcome;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return outcome;
    // A compositor that keeps the screen to itself answers with a null
    // picture: that is "cannot", never a black screen to recognise.
    const QImage image = screen->grabWindow(0).toImage();
    if (image.isNull() || image.width() < 1 || image.height() < 1) return outcome;
    outcome.picture = desktop_picture(image, screen->geometry(), {screen});
    outcome.status = GrabStatus::taken;
    return outcome;
  }
};

}  // namespace

DesktopPicture desktop_picture(const QImage& image, const QRect& area,
                               const QList<QScreen*>& screens) {
  DesktopPicture picture;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  ScreenSnapshot& snapshot = picture.image;
  snapshot.width = rgb.width();
  snapshot.height = rgb.height();
  snapshot.origin_x = area.x();
  snapshot.origin_y = area.y();
  snapshot.logical_width = area.width();
  snapshot.logical_height = area.height();
  snapshot.device_pixel_ratio =
      area.width() > 0 ? static_cast<double>(rgb.width()) / area.width() : 1.0;
  // The pixels are held as 32-bit words whatever the screen's depth, as a
  // true-colour Windows screen reports 32 bits per pixel.
  snapshot.bits_per_pixel = 32;
  snapshot.pixels.resize(static_cast<std::size_t>(rgb.width()) *
                         static_cast<std::size_t>(rgb.height()));
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
    std::copy(row, row + rgb.width(),
              snapshot.pixels.begin() + static_cast<std::ptrdiff_t>(y) * rgb.width());
  }
  for (QScreen* screen : screens) {
    const QRect geometry = screen->geometry();
    picture.screens.push_back(DesktopScreen{geometry.x(), geometry.y(), geometry.width(),
                                            geometry.height(), screen->devicePixelRatio(),
                                            screen == QGuiApplication::primaryScreen()});
  }
  return picture;
}

ScreenSourceKind screen_source_kind(std::string_view platform_name, std::string_view session_type) {
  // Qt's Wayland platforms are "wayland", "wayland-egl", "wayland-brcm" ...
  if (platform_name.starts_with("wayland") || session_type == "wayland") {
    return ScreenSourceKind::desktop_portal;
  }
  return ScreenSourceKind::toolkit_grab;
}

std::unique_ptr<ScreenSource> toolkit_grab_source() { return std::make_unique<ToolkitGrab>(); }

std::unique_ptr<ScreenSource> screen_source_for_session() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const std::string platform = QGuiApplication::platformName().toStdString();
  switch (screen_source_kind(platform, session ? session : "")) {
    case ScreenSourceKind::desktop_portal:
      return desktop_portal_source();
    case ScreenSourceKind::toolkit_grab:
      break;
  }
  return toolkit_grab_source();
}

}  // namespace ui
