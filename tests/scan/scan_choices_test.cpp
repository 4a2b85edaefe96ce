#include "scan/scan_choices.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/settings.h"
#include "scan/scan_job.h"
#include "settings/program_settings.h"

namespace {

namespace fs = std::filesystem;
using platform::ScanSource;
using platform::ScanSourceKind;
using platform::ScanStatus;

class ScanChoicesFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "yanming-scan-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = (folder_ / "yanming.ini").string();
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
  std::string path_;
};

TEST_F(ScanChoicesFile, ChoicesComeBackAndLiveBesideTheProgramSettings) {
  EXPECT_EQ(scan::remembered_scan_choices(path_), scan::ScanChoices{});
  EXPECT_EQ(scan::remembered_scan_choices(path_).resolution, 300);

  settings::ProgramSettings values = settings::compiled_settings();
  values.api_key = "KEY1";
  ASSERT_TRUE(settings::save_settings(path_, values));
  const scan::ScanChoices chosen{"genesys:libusb:001:004", "ADF Duplex", 600, "Gray"};
  ASSERT_TRUE(scan::remember_scan_choices(path_, chosen));
  EXPECT_EQ(scan::remembered_scan_choices(path_), chosen);
  EXPECT_EQ(settings::load_settings(path_).values.api_key, "KEY1");

  // Saving the settings window's values keeps the scanner's.
  values.api_key = "KEY2";
  ASSERT_TRUE(settings::save_settings(path_, values));
  EXPECT_EQ(scan::remembered_scan_choices(path_), chosen);
  EXPECT_EQ(settings::load_settings(path_).values.api_key, "KEY2");
}

TEST_F(ScanChoicesFile, ADamagedFileIsNeitherTrustedNorReplaced) {
  std::ofstream(path_) << "[scan]\nresolution=@ByteArray(x)\n";
  EXPECT_EQ(scan::remembered_scan_choices(path_), scan::ScanChoices{});
  EXPECT_FALSE(scan::remember_scan_choices(path_, {"test:0", "", 300, ""}));
  std::ifstream in(path_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "[scan]\nresolution=@ByteArray(x)\n");
  // No file at all: nothing to remember by.
  EXPECT_FALSE(scan::remember_scan_choices("", {"test:0", "", 300, ""}));
}

TEST(ScanChoices, TheRememberedValueWinsWhereTheDeviceStillOffersIt) {
  const std::vector<ScanSource> sources = {{"Flatbed", ScanSourceKind::flatbed},
                                           {"ADF Duplex", ScanSourceKind::duplex_feeder}};
  EXPECT_EQ(scan::preferred_source(sources, "ADF Duplex"), 1);
  EXPECT_EQ(scan::preferred_source(sources, "ADF"), 0);
  EXPECT_EQ(scan::preferred_source({}, "ADF"), -1);

  struct ResolutionCase {
    std::vector<int> offered;
    int wanted;
    int index;
  };
  const ResolutionCase resolutions[] = {
      {{75, 150, 300, 600}, 600, 3}, {{75, 150, 300, 600}, 1200, 2},  // not offered: 300
      {{100, 200, 400}, 0, 2},  // 200 and 400 equally near 300: the finer
      {{75, 90, 100}, 300, 2},       {{}, 300, -1},
  };
  for (const auto& c : resolutions)
    EXPECT_EQ(scan::preferred_resolution(c.offered, c.wanted), c.index) << c.wanted;

  const std::vector<std::string> modes = {"Lineart", "Gray", "Color"};
  EXPECT_EQ(scan::preferred_mode(modes, "Gray"), 1);
  EXPECT_EQ(scan::preferred_mode(modes, ""), 2);
  EXPECT_EQ(scan::preferred_mode({"Binary", "Halftone"}, ""), 0);
}

TEST(ScanChoices, LabelsSayTheKindAndKeepTheDevicesName) {
  EXPECT_EQ(scan::source_label({"ADF Duplex", ScanSourceKind::duplex_feeder}),
            "双面进纸器（ADF Duplex）");
  EXPECT_EQ(scan::source_label({"Flatbed", ScanSourceKind::flatbed}), "平板（Flatbed）");
  EXPECT_EQ(scan::mode_label("Color"), "彩色");
  EXPECT_EQ(scan::mode_label("Gray"), "灰度");
  EXPECT_EQ(scan::mode_label("Lineart"), "黑白");
  EXPECT_EQ(scan::mode_label("True Gray"), "True Gray");
}

TEST(ScanEnd, TheClerkLearnsWhyAScanStoppedAndWhatIsStillRead) {
  struct Case {
    ScanStatus status;
    int pages;
    std::string text;
  };
  const Case cases[] = {
      {ScanStatus::good, 3, ""},
      {ScanStatus::no_scanner, 0, scan::NO_SCANNER_MESSAGE},
      {ScanStatus::cancelled, 0, "扫描已取消。"},
      {ScanStatus::cancelled, 2, "扫描已取消，已扫描的 2 页照常识别。"},
      {ScanStatus::jammed, 0, "扫描失败：扫描仪卡纸，请取出卡住的纸张后重试。"},
      {ScanStatus::jammed, 4,
       "扫描中断：扫描仪卡纸，请取出卡住的纸张后重试。已扫描的 4 页照常识别。"},
      {ScanStatus::cover_open, 0, "扫描失败：扫描仪的盖板没有合上，请合上后重试。"},
      {ScanStatus::device_busy, 0, "扫描失败：扫描仪正忙（可能正被其他程序使用），请稍后再试。"},
  };
  for (const Case& c : cases) EXPECT_EQ(scan::scan_end_text(c.status, c.pages), c.text);
  EXPECT_EQ(scan::scanning_progress_text(12), "正在扫描第 12 页…");
}

}  // namespace
