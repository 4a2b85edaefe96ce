#include "recognition/capture_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace recognition {
namespace {

// One canvas edge (logical) to the nearest snapshot edge (device), kept
// within the image. Rounding, not truncation: at a ratio of 1.25 the edge 299
// lies at 373.75 and belongs to 374.
int snapshot_edge(int canvas_edge, int canvas_extent, int snapshot_extent) {
  const double scale = static_cast<double>(snapshot_extent) / canvas_extent;
  return static_cast<int>(std::clamp<long>(std::lround(canvas_edge * scale), 0, snapshot_extent));
}

// Width and height of a desktop picture may each be rounded by a pixel on
// their own (1366 x 768 at 1.25 is 1707.5 x 960); beyond this the picture is
// not of the desktop we know.
constexpr double SCALE_AGREEMENT = 0.02;

}  // namespace

CanvasRect inside_of_outline(int press_x, int press_y, int release_x, int release_y) {
  CanvasRect inside;
  inside.x = std::min(press_x, release_x) + 1;
  inside.y = std::min(press_y, release_y) + 1;
  inside.width = std::abs(release_x - press_x) - 2;
  inside.height = std::abs(release_y - press_y) - 2;
  return inside;
}

SnapshotRect canvas_to_snapshot(CanvasRect area, PixelSize canvas, PixelSize snapshot) {
  if (area.width < 1 || area.height < 1 || canvas.width < 1 || canvas.height < 1 ||
      snapshot.width < 1 || snapshot.height < 1) {
    return {};
  }
  // Canvas edges kept on the canvas, in 64 bits so that a rectangle near
  // INT_MAX cannot wrap around.
  const auto on_canvas = [](long long edge, int extent) {
    return static_cast<int>(std::clamp<long long>(edge, 0, extent));
  };
  const int left = on_canvas(area.x, canvas.width);
  const int top = on_canvas(area.y, canvas.height);
  const int right = on_canvas(static_cast<long long>(area.x) + area.width, canvas.width);
  const int bottom = on_canvas(static_cast<long long>(area.y) + area.height, canvas.height);

  SnapshotRect cut;
  cut.x = snapshot_edge(left, canvas.width, snapshot.width);
  cut.y = snapshot_edge(top, canvas.height, snapshot.height);
  cut.width = snapshot_edge(right, canvas.width, snapshot.width) - cut.x;
  cut.height = snapshot_edge(bottom, canvas.height, snapshot.height) - cut.y;
  if (cut.width < 1 || cut.height < 1) return {};
  return cut;
}

SnapshotRect screen_in_desktop_picture(DesktopRect screen, DesktopRect area, PixelSize picture) {
  if (screen.width < 1 || screen.height < 1 || area.width < 1 || area.height < 1 ||
      picture.width < 1 || picture.height < 1) {
    return {};
  }
  const long long left = static_cast<long long>(screen.x) - area.x;
  const long long top = static_cast<long long>(screen.y) - area.y;
  if (left < 0 || top < 0 || left + screen.width > area.width ||
      top + screen.height > area.height) {
    return {};
  }
  const double scale_x = static_cast<double>(picture.width) / area.width;
  const double scale_y = static_cast<double>(picture.height) / area.height;
  if (std::abs(scale_x - scale_y) > SCALE_AGREEMENT * std::max(scale_x, scale_y)) return {};

  SnapshotRect cut;
  cut.x = snapshot_edge(static_cast<int>(left), area.width, picture.width);
  cut.y = snapshot_edge(static_cast<int>(top), area.height, picture.height);
  cut.width =
      snapshot_edge(static_cast<int>(left) + screen.width, area.width, picture.width) - cut.x;
  cut.height =
      snapshot_edge(static_cast<int>(top) + screen.height, area.height, picture.height) - cut.y;
  if (cut.width < 1 || cut.height < 1) return {};
  return cut;
}

}  // namespace recognition
