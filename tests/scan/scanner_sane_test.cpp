// The SANE implementation against SANE's own virtual devices: `test` (the
// frontend tester, which can fake a feeder, three-pass colour, a hand
// scanner and every error status) and `pnm` (a picture file as a page).
// ctest points SANE_CONFIG_DIR at a private dll.conf naming them, or at an
// empty one for the NoScanner cases; the system's configuration is never
// read.

#include "platform/scanner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/scan/sane_backends_kept.h"

namespace {

namespace fs = std::filesystem;
using platform::ScanStatus;
using Options = std::vector<std::pair<std::string, std::string>>;

struct Scan {
  ScanStatus status = ScanStatus::failed;
  std::vector<platform::ScannedPage> pages;
  std::vector<int> started;
};

Scan scan(platform::ScanRequest request, platform::ScanControl* control = nullptr,
          std::function<void(int)> on_start = {}) {
  Scan result;
  const auto own_control = platform::make_scan_control();
  platform::ScanCallbacks callbacks;
  callbacks.page_started = [&](int page) {
    result.started.push_back(page);
    if (on_start) on_start(page);
  };
  callbacks.page_scanned = [&](platform::ScannedPage page) {
    result.pages.push_back(std::move(page));
  };
  result.status = platform::scan_pages(request, control ? *control : *own_control, callbacks);
  return result;
}

// The test device keeps its options from one scan to the next, as long as
// SANE runs (a real driver may too): each request sets every one the tests
// change, before their own.
platform::ScanRequest test_device(Options extra = {}) {
  platform::ScanRequest request;
  request.device = "test:0";
  request.source = "Flatbed";
  request.mode = "Gray";
  request.resolution = 75;
  request.extra_options = {
      {"br-x", "80"},         {"br-y", "100"},      {"depth", "8"},
      {"hand-scanner", "no"}, {"three-pass", "no"}, {"test-picture", "Solid black"},
      {"read-limit", "no"},   {"read-delay", "no"}, {"read-return-value", "Default"}};
  request.extra_options.insert(request.extra_options.end(), extra.begin(), extra.end());
  return request;
}

// The test device's page is 80 x 100 mm unless told otherwise.
int pixels(double millimetres, int dpi) {
  return static_cast<int>(std::lround(millimetres / 25.4 * dpi));
}

TEST(SaneScanner, FindsTheVirtualDevicesAndWhatTheyOffer) {
  const auto devices = platform::find_scanners();
  std::vector<std::string> names;
  for (const auto& device : devices) names.push_back(device.name);
  EXPECT_NE(std::find(names.begin(), names.end(), "test:0"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "pnm:0"), names.end());
  for (const auto& device : devices) EXPECT_FALSE(device.description.empty()) << device.name;

  ScanStatus status = ScanStatus::failed;
  const platform::ScannerOptions options = platform::scanner_options("test:0", status);
  ASSERT_EQ(status, ScanStatus::good);
  ASSERT_EQ(options.sources.size(), 2u);
  EXPECT_EQ(options.sources[0].kind, platform::ScanSourceKind::flatbed);
  EXPECT_EQ(options.sources[1].kind, platform::ScanSourceKind::feeder);
  // Any value from 1 to 1200 dpi: the usual steps within the range.
  EXPECT_EQ(options.resolutions, (std::vector<int>{75, 100, 150, 200, 240, 300, 400, 600, 1200}));
  EXPECT_EQ(options.modes, (std::vector<std::string>{"Gray", "Color"}));

  // The pnm device offers a list of resolutions, up to 300.
  const platform::ScannerOptions pnm = platform::scanner_options("pnm:0", status);
  ASSERT_EQ(status, ScanStatus::good);
  EXPECT_TRUE(pnm.sources.empty());
  ASSERT_FALSE(pnm.resolutions.empty());
  EXPECT_EQ(pnm.resolutions.back(), 300);
}

TEST(SaneScanner, AnUnknownDeviceIsNoScanner) {
  ScanStatus status = ScanStatus::good;
  platform::scanner_options("test:9", status);
  EXPECT_EQ(status, ScanStatus::no_scanner);
  platform::ScanRequest request = test_device();
  request.device = "nosuchbackend:0";
  EXPECT_EQ(scan(request).status, ScanStatus::no_scanner);
}

struct PageCase {
  std::string mode;
  int depth;
  int resolution;
  bool three_pass;
  int channels;
};

class SaneScannerPages : public testing::TestWithParam<PageCase> {};

TEST_P(SaneScannerPages, OnePageOfTheSizeAndKindAsked) {
  const PageCase& c = GetParam();
  platform::ScanRequest request =
      test_device({{"depth", std::to_string(c.depth)}, {"test-picture", "Color pattern"}});
  request.mode = c.mode;
  request.resolution = c.resolution;
  if (c.three_pass) request.extra_options.push_back({"three-pass", "yes"});
  const Scan result = scan(request);
  ASSERT_EQ(result.status, ScanStatus::good);
  ASSERT_EQ(result.pages.size(), 1u);
  const platform::ScannedPage& page = result.pages[0];
  EXPECT_NEAR(page.width, pixels(80, c.resolution), 2);
  EXPECT_NEAR(page.height, pixels(100, c.resolution), 2);
  EXPECT_EQ(page.depth, c.depth);
  EXPECT_EQ(page.channels, c.channels);
  EXPECT_GE(page.bytes_per_line * 8, page.width * c.channels * c.depth);
  EXPECT_EQ(page.samples.size(),
            static_cast<std::size_t>(page.bytes_per_line) * static_cast<std::size_t>(page.height));
  EXPECT_EQ(result.started, (std::vector<int>{1}));
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndResolutions, SaneScannerPages,
    testing::Values(PageCase{"Gray", 8, 75, false, 1}, PageCase{"Gray", 8, 300, false, 1},
                    PageCase{"Gray", 1, 150, false, 1}, PageCase{"Gray", 16, 100, false, 1},
                    PageCase{"Color", 8, 150, false, 3}, PageCase{"Color", 16, 75, false, 3},
                    PageCase{"Color", 8, 100, true, 3}));

TEST(SaneScanner, AHandScannerThatNeverSaidHowLongThePageIsGivesTheLinesItSent) {
  const Scan result = scan(test_device({{"hand-scanner", "yes"}}));
  ASSERT_EQ(result.status, ScanStatus::good);
  ASSERT_EQ(result.pages.size(), 1u);
  EXPECT_GT(result.pages[0].height, 0);
  EXPECT_EQ(result.pages[0].samples.size(),
            static_cast<std::size_t>(result.pages[0].bytes_per_line) * result.pages[0].height);
}

TEST(SaneScanner, AFeederIsReadUntilItIsEmptyAndAFlatbedOnce) {
  platform::ScanRequest request = test_device();
  request.source = "Automatic Document Feeder";
  const Scan feeder = scan(request);
  // The test device's feeder holds ten sheets.
  EXPECT_EQ(feeder.status, ScanStatus::good);
  EXPECT_EQ(feeder.pages.size(), 10u);
  EXPECT_EQ(feeder.started.size(), 11u);  // the eleventh found the feeder empty

  EXPECT_EQ(scan(test_device()).pages.size(), 1u);
}

// A small grey picture file for the pnm device; removed with the object.
class PictureFile {
 public:
  PictureFile() {
    std::ofstream out(path_, std::ios::binary);
    out << "P5\n37 21\n255\n";
    for (int y = 0; y < 21; ++y)
      for (int x = 0; x < 37; ++x) out.put(static_cast<char>(x * 6));
  }
  ~PictureFile() { fs::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_ =
      fs::temp_directory_path() / ("yanming-scan-" + std::to_string(getpid()) + ".pgm");
};

// The pnm device reading `file`, with no fault asked for (it keeps them too).
platform::ScanRequest pnm_device(const PictureFile& file) {
  platform::ScanRequest request;
  request.device = "pnm:0";
  request.resolution = 75;
  request.extra_options = {{"filename", file.path()}};
  for (const char* status : {"status-eof", "status-jammed", "status-nodocs", "status-coveropen",
                             "status-ioerror", "status-nomem", "status-accessdenied"})
    request.extra_options.push_back({status, "no"});
  return request;
}

// The faults are the pnm device's: the test device offers them too, but
// ends its reader thread with pthread_cancel when the scan stops early,
// which now and then leaves glibc's malloc locked and the process hung.
TEST(SaneScanner, ErrorStatusesOfTheDeviceComeBackInOurWords) {
  const PictureFile file;
  const std::vector<std::pair<std::string, ScanStatus>> cases = {
      {"status-jammed", ScanStatus::jammed},
      {"status-coveropen", ScanStatus::cover_open},
      {"status-nodocs", ScanStatus::no_documents},
      {"status-ioerror", ScanStatus::io_error},
      {"status-nomem", ScanStatus::no_memory},
      {"status-accessdenied", ScanStatus::access_denied},
  };
  for (const auto& [option, expected] : cases) {
    platform::ScanRequest request = pnm_device(file);
    request.extra_options.push_back({option, "yes"});
    const Scan result = scan(request);
    EXPECT_EQ(result.status, expected) << option;
    EXPECT_TRUE(result.pages.empty()) << option;
  }
}

TEST(SaneScanner, CancellingMidPageDropsThatPageAndKeepsEarlierOnes) {
  // Slow reads: 4 KB every 50 ms makes a 300-dpi page take seconds.
  platform::ScanRequest request = test_device({{"read-limit", "yes"},
                                               {"read-limit-size", "4096"},
                                               {"read-delay", "yes"},
                                               {"read-delay-duration", "50000"}});
  request.source = "Automatic Document Feeder";
  request.resolution = 300;
  const auto control = platform::make_scan_control();
  std::thread canceller;
  const auto started_at = std::chrono::steady_clock::now();
  const Scan result = scan(request, control.get(), [&](int page) {
    if (page == 1) {
      canceller = std::thread([control] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        control->cancel();
      });
    }
  });
  canceller.join();
  EXPECT_EQ(result.status, ScanStatus::cancelled);
  EXPECT_TRUE(result.pages.empty());
  EXPECT_EQ(result.started, (std::vector<int>{1}));
  // Stopped at once, not after the page.
  EXPECT_LT(std::chrono::steady_clock::now() - started_at, std::chrono::seconds(3));

  // Cancelled after the first page is through: that page stays.
  request.extra_options = test_device().extra_options;
  const auto second = platform::make_scan_control();
  const Scan kept = scan(request, second.get(), [&](int page) {
    if (page == 2) second->cancel();
  });
  EXPECT_EQ(kept.status, ScanStatus::cancelled);
  EXPECT_EQ(kept.pages.size(), 1u);
}

TEST(SaneScanner, ThePnmDeviceGivesTheFileAsAPage) {
  const PictureFile file;
  const Scan result = scan(pnm_device(file));
  ASSERT_EQ(result.status, ScanStatus::good);
  ASSERT_EQ(result.pages.size(), 1u);
  const platform::ScannedPage& page = result.pages[0];
  EXPECT_EQ(page.width, 37);
  EXPECT_EQ(page.height, 21);
  EXPECT_EQ(page.channels, 1);
  EXPECT_EQ(static_cast<unsigned char>(page.samples[36]), 216);
}

TEST(SaneScanner, SourceNamesOfCommonDriversAreToldApart) {
  using platform::ScanSourceKind;
  const std::vector<std::pair<std::string, ScanSourceKind>> cases = {
      {"Flatbed", ScanSourceKind::flatbed},
      {"Normal", ScanSourceKind::flatbed},
      {"Transparency Adapter", ScanSourceKind::flatbed},
      {"ADF", ScanSourceKind::feeder},
      {"ADF Front", ScanSourceKind::feeder},
      {"Automatic Document Feeder", ScanSourceKind::feeder},
      {"ADF Duplex", ScanSourceKind::duplex_feeder},
      {"Duplex", ScanSourceKind::duplex_feeder},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(platform::scan_source_kind(name), kind) << name;
}

// Run with a dll.conf that names no backend.
TEST(SaneWithoutScanners, NothingIsFound) {
  EXPECT_TRUE(platform::find_scanners().empty());
  ScanStatus status = ScanStatus::good;
  platform::scanner_options("nosuchbackend:0", status);
  EXPECT_EQ(status, ScanStatus::no_scanner);
}

}  // namespace
