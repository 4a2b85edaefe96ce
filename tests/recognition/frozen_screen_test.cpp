#include "recognition/frozen_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using recognition::CAPTURE_DENIED_MESSAGE;
using recognition::CAPTURE_UNSUPPORTED_MESSAGE;

std::uint32_t pattern_at(int x, int y) {
  return 0xFF000000u | static_cast<std::uint32_t>(x) << 12 | static_cast<std::uint32_t>(y);
}

// A desktop of a ratio-1 screen (100 x 100) left of the primary screen
// (200 x 100), rendered at ratio 2 as a compositor renders mixed screens.
ui::DesktopPicture two_screen_desktop() {
  ui::DesktopPicture picture;
  ui::ScreenSnapshot& image = picture.image;
  image.width = 600;
  image.height = 200;
  image.logical_width = 300;
  image.logical_height = 100;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.pixels.push_back(pattern_at(x, y));
  picture.screens = {ui::DesktopScreen{0, 0, 100, 100, 1.0, false},
                     ui::DesktopScreen{100, 0, 200, 100, 2.0, true}};
  return picture;
}

TEST(PrimaryScreenOf, CutsThePrimaryScreensPixelsAtThePicturesResolution) {
  const ui::ScreenSnapshot screen = recognition::primary_screen_of(two_screen_desktop());
  ASSERT_EQ(screen.width, 400);
  ASSERT_EQ(screen.height, 200);
  EXPECT_EQ(screen.logical_width, 200);
  EXPECT_EQ(screen.logical_height, 100);
  EXPECT_EQ(screen.device_pixel_ratio, 2.0);
  EXPECT_EQ(screen.origin_x, 100);
  ASSERT_EQ(screen.pixels.size(), 400u * 200u);
  EXPECT_EQ(screen.pixels.front(), pattern_at(200, 0));
  EXPECT_EQ(screen.pixels[400 * 57 + 31], pattern_at(231, 57));
  EXPECT_EQ(screen.pixels.back(), pattern_at(599, 199));
}

class StubSource : public ui::ScreenSource {
 public:
  explicit StubSource(ui::GrabOutcome outcome) : outcome_(std::move(outcome)) {}
  ui::GrabOutcome grab_desktop() override { return outcome_; }

 private:
  ui::GrabOutcome outcome_;
};

TEST(FreezePrimaryScreen, TellsTheUserWhatToDoWhenTheScreenCannotBeHad) {
  ui::DesktopPicture no_primary = two_screen_desktop();
  no_primary.screens.back().primary = false;
  ui::DesktopPicture short_pixels = two_screen_desktop();
  short_pixels.image.pixels.pop_back();
  struct Case {
    const char* what;
    ui::GrabOutcome outcome;
    bool usable;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"taken", {ui::GrabStatus::taken, two_screen_desktop()}, true, ""},
      {"dialog cancelled", {ui::GrabStatus::cancelled, {}}, false, ""},
      {"denied", {ui::GrabStatus::denied, {}}, false, CAPTURE_DENIED_MESSAGE},
      {"no portal or no answer",
       {ui::GrabStatus::unsupported, {}},
       false,
       CAPTURE_UNSUPPORTED_MESSAGE},
      {"taken, no pixels", {ui::GrabStatus::taken, {}}, false, CAPTURE_UNSUPPORTED_MESSAGE},
      {"taken, not our screen",
       {ui::GrabStatus::taken, no_primary},
       false,
       CAPTURE_UNSUPPORTED_MESSAGE},
      {"taken, pixels missing",
       {ui::GrabStatus::taken, short_pixels},
       false,
       CAPTURE_UNSUPPORTED_MESSAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StubSource source(c.outcome);
    const recognition::FrozenScreen frozen = recognition::freeze_primary_screen(source);
    EXPECT_EQ(frozen.usable(), c.usable);
    EXPECT_EQ(frozen.failure, c.failure);
  }
  EXPECT_EQ(CAPTURE_DENIED_MESSAGE,
            "没有获得截屏权限，请在系统设置中允许本软件截屏，或把图片拖入窗口。");
}

}  // namespace
