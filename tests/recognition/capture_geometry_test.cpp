#include "recognition/capture_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using recognition::canvas_to_snapshot;
using recognition::CanvasRect;
using recognition::inside_of_outline;
using recognition::PixelSize;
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

}  // namespace
