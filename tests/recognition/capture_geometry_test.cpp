#include "recognition/capture_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using recognition::canvas_to_snapshot;
using recognition::CanvasRect;
using recognition::DesktopRect;
using recognition::inside_of_outline;
using recognition::PixelSize;
using recognition::screen_in_desktop_picture;
using recognition::SnapshotRect;

void expect_rect(const SnapshotRect& actual, const SnapshotRect& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
}

TEST(InsideOfOutline, IsTheSameWhicheverWayTheDragWent) {
  struct Drag {
    int press_x, press_y, release_x, release_y;
  };
  const std::vector<Drag> drags = {
      {100, 100, 300, 200}, {300, 200, 100, 100}, {300, 100, 100, 200}, {100, 200, 300, 100}};
  for (const Drag& d : drags) {
    SCOPED_TRACE(std::to_string(d.press_x) + "," + std::to_string(d.press_y) + " -> " +
                 std::to_string(d.release_x) + "," + std::to_string(d.release_y));
    const CanvasRect inside = inside_of_outline(d.press_x, d.press_y, d.release_x, d.release_y);
    EXPECT_EQ(inside.x, 101);
    EXPECT_EQ(inside.y, 101);
    EXPECT_EQ(inside.width, 198);
    EXPECT_EQ(inside.height, 98);
  }
}

TEST(InsideOfOutline, HasNoInsideBelowThreePixels) {
  EXPECT_LT(inside_of_outline(100, 100, 100, 100).width, 1);
  EXPECT_LT(inside_of_outline(100, 100, 102, 150).width, 1);
  EXPECT_LT(inside_of_outline(100, 100, 150, 101).height, 1);
  const CanvasRect one = inside_of_outline(100, 100, 103, 103);
  EXPECT_EQ(one.width, 1);
  EXPECT_EQ(one.height, 1);
}

// The inside of a drag from (100,100) to (300,200) on common screens, each
// given by its device size and the logical size its windows see.
struct ScaleCase {
  double ratio;
  PixelSize canvas;    // logical
  PixelSize snapshot;  // device
  SnapshotRect cut;
};

class CanvasToSnapshot : public testing::TestWithParam<ScaleCase> {};

TEST_P(CanvasToSnapshot, RoundsEachEdgeToTheNearestDevicePixel) {
  const ScaleCase& c = GetParam();
  expect_rect(canvas_to_snapshot(CanvasRect{101, 101, 198, 98}, c.canvas, c.snapshot), c.cut);
}

TEST_P(CanvasToSnapshot, WholeCanvasIsWholeImage) {
  const ScaleCase& c = GetParam();
  expect_rect(
      canvas_to_snapshot(CanvasRect{0, 0, c.canvas.width, c.canvas.height}, c.canvas, c.snapshot),
      SnapshotRect{0, 0, c.snapshot.width, c.snapshot.height});
}

TEST_P(CanvasToSnapshot, NeighbouringAreasShareTheirEdge) {
  // A one-pixel gap or overlap between neighbours shows truncation or
  // per-size rounding.
  const ScaleCase& c = GetParam();
  for (int split = 1; split < 40; ++split) {
    const SnapshotRect left =
        canvas_to_snapshot(CanvasRect{10, 10, split, 5}, c.canvas, c.snapshot);
    const SnapshotRect right =
        canvas_to_snapshot(CanvasRect{10 + split, 10, 40 - split, 5}, c.canvas, c.snapshot);
    const SnapshotRect whole = canvas_to_snapshot(CanvasRect{10, 10, 40, 5}, c.canvas, c.snapshot);
    EXPECT_EQ(left.x + left.width, right.x) << "split " << split;
    EXPECT_EQ(left.width + right.width, whole.width) << "split " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, CanvasToSnapshot,
    testing::Values(ScaleCase{1.0, {1024, 768}, {1024, 768}, {101, 101, 198, 98}},
                    // 101 x 1.25 = 126.25 -> 126; 299 x 1.25 = 373.75 -> 374.
                    ScaleCase{1.25, {1536, 864}, {1920, 1080}, {126, 126, 248, 123}},
                    // 101 x 1.5 = 151.5 -> 152; 299 x 1.5 = 448.5 -> 449.
                    ScaleCase{1.5, {1920, 1080}, {2880, 1620}, {152, 152, 297, 147}},
                    ScaleCase{2.0, {1280, 800}, {2560, 1600}, {202, 202, 396, 196}},
                    // A ratio that is not exact: 1366 device over 1093 logical.
                    ScaleCase{1.2498, {1093, 614}, {1366, 768}, {126, 126, 248, 123}}),
    [](const testing::TestParamInfo<ScaleCase>& info) {
      return "ratio_" + std::to_string(static_cast<int>(info.param.ratio * 10000));
    });

TEST(CanvasToSnapshotEdges, ClipsToTheImageAndRefusesEmptyAreas) {
  const PixelSize canvas{800, 600};
  const PixelSize snapshot{1600, 1200};
  // Hanging over the bottom-right and the top-left corners.
  expect_rect(canvas_to_snapshot(CanvasRect{790, 590, 50, 50}, canvas, snapshot),
              SnapshotRect{1580, 1180, 20, 20});
  expect_rect(canvas_to_snapshot(CanvasRect{-5, -5, 10, 10}, canvas, snapshot),
              SnapshotRect{0, 0, 10, 10});
  // Wholly outside, empty, or absurdly large without wrapping around.
  expect_rect(canvas_to_snapshot(CanvasRect{900, 10, 50, 50}, canvas, snapshot), SnapshotRect{});
  expect_rect(canvas_to_snapshot(CanvasRect{10, 10, 0, 50}, canvas, snapshot), SnapshotRect{});
  expect_rect(canvas_to_snapshot(CanvasRect{10, 10, 50, -3}, canvas, snapshot), SnapshotRect{});
  expect_rect(canvas_to_snapshot(CanvasRect{10, 10, INT_MAX, INT_MAX}, canvas, snapshot),
              SnapshotRect{20, 20, 1580, 1180});
  // No canvas or no image: nothing to cut.
  expect_rect(canvas_to_snapshot(CanvasRect{10, 10, 5, 5}, PixelSize{}, snapshot), SnapshotRect{});
  expect_rect(canvas_to_snapshot(CanvasRect{10, 10, 5, 5}, canvas, PixelSize{}), SnapshotRect{});
}

// A desktop picture split into its screens. The compositor renders the whole
// desktop at the ratio of its densest screen; Qt reports each screen's
// logical geometry.
TEST(ScreenInDesktopPicture, FindsEachScreenAtThePicturesScale) {
  struct Case {
    const char* desktop;
    DesktopRect screen;  // logical
    DesktopRect area;    // logical: all screens together
    PixelSize picture;   // device
    SnapshotRect cut;
  };
  const std::vector<Case> cases = {
      {"one screen, ratio 1",
       {0, 0, 1920, 1080},
       {0, 0, 1920, 1080},
       {1920, 1080},
       {0, 0, 1920, 1080}},
      {"one screen, ratio 1.25",
       {0, 0, 1536, 864},
       {0, 0, 1536, 864},
       {1920, 1080},
       {0, 0, 1920, 1080}},
      {"one screen, ratio 1.5",
       {0, 0, 1280, 720},
       {0, 0, 1280, 720},
       {1920, 1080},
       {0, 0, 1920, 1080}},
      {"one screen, ratio 2",
       {0, 0, 1280, 800},
       {0, 0, 1280, 800},
       {2560, 1600},
       {0, 0, 2560, 1600}},
      {"right of two at ratio 2",
       {1280, 0, 1280, 800},
       {0, 0, 2560, 800},
       {5120, 1600},
       {2560, 0, 2560, 1600}},
      // 1366 x 1.25 = 1707.5: both edges rounded, the width is what lies
      // between them.
      {"right of two at ratio 1.25",
       {1366, 0, 1366, 768},
       {0, 0, 2732, 768},
       {3415, 960},
       {1708, 0, 1707, 960}},
      // Ratio 1 beside ratio 2: the picture is at 2 throughout, so the
      // ratio-1 screen fills twice its logical size.
      {"ratio 1 beside ratio 2, the 1",
       {0, 0, 1920, 1080},
       {0, 0, 3200, 1080},
       {6400, 2160},
       {0, 0, 3840, 2160}},
      {"ratio 1 beside ratio 2, the 2",
       {1920, 0, 1280, 800},
       {0, 0, 3200, 1080},
       {6400, 2160},
       {3840, 0, 2560, 1600}},
      // A screen left of the primary one gives the desktop negative
      // coordinates; the picture still starts at the area's corner.
      {"primary right of a screen at -1280",
       {0, 0, 1920, 1080},
       {-1280, 0, 3200, 1080},
       {3200, 1080},
       {1280, 0, 1920, 1080}},
      {"lower of two stacked at 1.5",
       {0, 720, 1280, 720},
       {0, 0, 1280, 1440},
       {1920, 2160},
       {0, 1080, 1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    expect_rect(screen_in_desktop_picture(c.screen, c.area, c.picture), c.cut);
  }
}

TEST(ScreenInDesktopPicture, RefusesPicturesThatAreNotOfThisDesktop) {
  const DesktopRect area{0, 0, 3840, 1080};
  // Only one of the two screens in the picture: width and height disagree.
  expect_rect(screen_in_desktop_picture({1920, 0, 1920, 1080}, area, {1920, 1080}), SnapshotRect{});
  // A screen outside the area, or hanging over its edge.
  expect_rect(screen_in_desktop_picture({3840, 0, 1920, 1080}, area, {3840, 1080}), SnapshotRect{});
  expect_rect(screen_in_desktop_picture({0, -10, 1920, 1080}, area, {3840, 1080}), SnapshotRect{});
  // Nothing to split.
  expect_rect(screen_in_desktop_picture({0, 0, 1920, 1080}, area, {}), SnapshotRect{});
  expect_rect(screen_in_desktop_picture({0, 0, 0, 1080}, area, {3840, 1080}), SnapshotRect{});
}

}  // namespace
