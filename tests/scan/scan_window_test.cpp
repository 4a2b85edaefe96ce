// The scan window on a real X display (Xvfb), driven as a clerk drives it,
// scanning from SANE's virtual devices into MainWindow's records. The OCR
// service is a scripted one on 127.0.0.1, or the bundled service for the
// photocopy page. ctest chooses the SANE configuration: the virtual devices,
// or none at all (the NoScanner cases).

#include "scan/scan_window.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeySequence>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/codepage.h"
#include "platform/settings.h"
#include "recognition/access_token.h"
#include "recognition/batch_recognition.h"
#include "recognition/local_service.h"
#include "recognition/ocr_service.h"
#include "recognition/recognition_job.h"
#include "scan/scan_choices.h"
#include "scan/scan_job.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/records_table.h"
#include "tests/scan/sane_backends_kept.h"
#include "tests/support/local_server.h"

namespace {

namespace fs = std::filesystem;
using namespace scan::scan_window;
using Strings = std::vector<std::string>;

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

int sent_width(const std::string& body) {
  const std::size_t at = body.find("&image=");
  if (at == std::string::npos) return 0;
  const std::size_t end = body.find('&', at + 7);
  const QByteArray image =
      QByteArray::fromPercentEncoding(QByteArray::fromStdString(body.substr(at + 7, end - at - 7)));
  return QImage::fromData(QByteArray::fromBase64(image), "JPEG").width();
}

QWidget* scan_window_widget() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "ScanWindow" && widget->isVisible()) return widget;
  return nullptr;
}

// The test device keeps its options while SANE runs: every test sets those
// any test changes, then its own.
std::vector<std::pair<std::string, std::string>> device_options(
    std::vector<std::pair<std::string, std::string>> own = {}) {
  std::vector<std::pair<std::string, std::string>> options = {
      {"read-limit", "no"}, {"read-delay", "no"}, {"read-return-value", "Default"}};
  options.insert(options.end(), own.begin(), own.end());
  return options;
}

template <typename Condition>
bool wait_until(Condition condition, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition() && std::chrono::steady_clock::now() < deadline) QTest::qWait(10);
  return condition();
}

class ScanWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    shell::mark_records_exported();
    std::string pattern = (fs::temp_directory_path() / "yanming-scanwin-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    settings_path_ = (folder_ / "yanming.ini").string();
    ui::set_message_box_answerer([this](const std::string& text, ui::MessageButtons) {
      boxes_.push_back(text);
      return true;
    });
    scan::set_extra_scan_options(device_options());
  }
  void TearDown() override {
    if (controller_) {
      wait_until([] { return !scan::scan_running() && !recognition::batch_recognition_running(); });
      shell::mark_records_exported();
    }
    controller_.reset();
    ui::set_message_box_answerer(nullptr);
    ui::set_popup_menu_answerer(nullptr);
    scan::set_extra_scan_options({});
    fs::remove_all(folder_);
  }

  void start_main_window() {
    shell::MainWindowActions actions;
    const std::string path = settings_path_;
    actions.open_scanner = [path](ui::Window& main) { scan::open_scan_window(main, path); };
    controller_ = std::make_unique<shell::MainWindowController>(std::move(actions));
    controller_->start();
  }
  ui::Window& main() { return controller_->window(); }
  std::string result() { return main().text(shell::编辑框_识别结果); }
  void choose_precise_front() {
    main().set_checked(shell::高精识别单选框, true);
    main().set_checked(shell::普通识别单选框, false);
  }

  // Opens the window from the records menu, as the clerk does, and waits for
  // the devices to be listed.
  ui::Window& open_from_menu() {
    Strings offered;
    ui::set_popup_menu_answerer([&offered](const Strings& items) {
      offered = items;
      return static_cast<int>(items.size()) - 1;
    });
    auto* table = static_cast<QWidget*>(main().native_handle())
                      ->findChild<QWidget*>(QString::fromUtf8(u8"超级列表框1"));
    EXPECT_NE(table, nullptr);
    emit table->customContextMenuRequested(QPoint(5, 5));
    EXPECT_FALSE(offered.empty());
    if (!offered.empty()) {
      EXPECT_EQ(offered.back(), shell::从扫描仪扫描);
    }
    ui::Window& window = scan::open_scan_window(main(), settings_path_);  // the one open
    EXPECT_TRUE(wait_until([&] { return !window.text(标签_扫描状态).starts_with("正在查找"); }));
    return window;
  }
  void click(ui::Window& window, const std::string& button) {
    auto* widget = static_cast<QWidget*>(window.native_handle())
                       ->findChild<QPushButton*>(
                           QString::fromUtf8(QByteArray::fromStdString(utf8_name(button))));
    ASSERT_NE(widget, nullptr) << utf8_name(button);
    ASSERT_TRUE(widget->isEnabled()) << utf8_name(button);
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  static std::string utf8_name(const std::string& name);
  void remember(const scan::ScanChoices& choices) {
    ASSERT_TRUE(scan::remember_scan_choices(settings_path_, choices));
  }
  // Waits for the scan and the recognition of its pages, noting what the
  // result box showed on the way.
  void wait_for_scan_and_batch() {
    const bool ended = wait_until(
        [this] {
          shown_.insert(result());
          return !scan::scan_running() && !recognition::batch_recognition_running() &&
                 recognition::running_recognitions() == 0;
        },
        90);
    ASSERT_TRUE(ended) << "the scan or its recognition never ended";
  }
  int rows() { return main().row_count(shell::超级列表框1); }

  fs::path folder_;
  std::string settings_path_;
  Strings boxes_;
  std::set<std::string> shown_;
  std::unique_ptr<shell::MainWindowController> controller_;
};

std::string ScanWindowTest::utf8_name(const std::string& name) {
  return platform::gb18030_to_utf8(name);
}

// A scripted service answering a card front for every picture.
class ScanIntoRecords : public ScanWindowTest {
 protected:
  void SetUp() override {
    ScanWindowTest::SetUp();
    server_.on("POST", "/rest/2.0/ocr/v1/idcard",
               [this](const httplib::Request&, httplib::Response& response) {
                 const int number = ++answered_;
                 response.set_content(
                     utf8(u8R"({"words_result":{"姓名":{"words":"扫描)") + std::to_string(number) +
                         utf8(u8R"("},"性别":{"words":"男"},"民族":{"words":"汉"},)"
                              u8R"("出生":{"words":"19900307"},"住址":{"words":"某路1号"},)"
                              u8R"("公民身份号码":{"words":"110101199003071233"}},)"
                              u8R"("image_status":"normal"})"),
                     "application/json");
               });
    server_.start();
    recognition::set_ocr_base_url_for_tests(server_.url());
    recognition::keep_access_token("24.abc", recognition::access_token_generation());
    start_main_window();
    choose_precise_front();
  }
  testsupport::LocalServer server_;
  std::atomic<int> answered_{0};
};

TEST_F(ScanIntoRecords, TheMenuItemAndTheShortcutOpenTheWindowWithTheRememberedChoices) {
  remember({"test:1", "Automatic Document Feeder", 600, "Gray"});
  ui::Window& window = open_from_menu();
  ASSERT_NE(scan_window_widget(), nullptr);
  const Strings devices = window.items(组合框_扫描仪);
  ASSERT_GE(devices.size(), 4u);
  const std::string chosen = devices[static_cast<std::size_t>(window.chosen_item(组合框_扫描仪))];
  EXPECT_TRUE(chosen.ends_with("（test:1）")) << chosen;
  EXPECT_EQ(window.text(组合框_来源), "进纸器（Automatic Document Feeder）");
  EXPECT_EQ(window.text(组合框_分辨率), "600 dpi");
  EXPECT_EQ(window.text(组合框_颜色模式), "灰度");
  EXPECT_FALSE(window.disabled(按钮_扫描));

  // Another device: its own lists, 300 dpi and colour where nothing was
  // remembered for it.
  const int pnm = static_cast<int>(
      std::find_if(devices.begin(), devices.end(),
                   [](const std::string& name) { return name.ends_with("（pnm:0）"); }) -
      devices.begin());
  ASSERT_LT(pnm, static_cast<int>(devices.size()));
  auto* combo = static_cast<QWidget*>(window.native_handle())
                    ->findChild<QWidget*>(QString::fromUtf8(u8"组合框_扫描仪"));
  ASSERT_NE(combo, nullptr);
  window.choose_item(组合框_扫描仪, pnm);
  QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, pnm));
  EXPECT_TRUE(window.items(组合框_来源).empty());
  EXPECT_EQ(window.text(组合框_分辨率), "300 dpi");

  click(window, 按钮_取消);
  EXPECT_TRUE(wait_until([] { return scan_window_widget() == nullptr; }));

  // Ctrl+Shift+S on MainWindow opens it again.
  auto* top = static_cast<QWidget*>(main().native_handle());
  QApplication::setActiveWindow(top);
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  QTest::keySequence(top, QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  EXPECT_TRUE(wait_until([] { return scan_window_widget() != nullptr; }));
  EXPECT_EQ(rows(), 0);
}

TEST_F(ScanIntoRecords, AFeedersStackIsScannedThenReadAsOneBatch) {
  remember({"test:0", "Automatic Document Feeder", 75, "Gray"});
  ui::Window& window = open_from_menu();
  click(window, 按钮_扫描);
  wait_for_scan_and_batch();

  EXPECT_EQ(rows(), 10);  // the test device's feeder holds ten sheets
  EXPECT_EQ(answered_.load(), 10);
  // The test device's sheets read as fronts, each a record of its own.
  EXPECT_TRUE(result().starts_with("批量识别完成：完整记录 0 条，只有一面 10 条，失败 0 张。"))
      << result();
  // Each page whole, 80 mm at 75 dpi.
  for (const auto& sent : server_.requests()) EXPECT_EQ(sent_width(sent.body), 236);
  EXPECT_EQ(scan_window_widget(), nullptr);
  EXPECT_EQ(scan::remembered_scan_choices(settings_path_).resolution, 75);
}

TEST_F(ScanIntoRecords, CancellingMidScanStillReadsThePagesAlreadyScanned) {
  remember({"test:0", "Automatic Document Feeder", 150, "Gray"});
  // About a second per page.
  scan::set_extra_scan_options(device_options({{"read-limit", "yes"},
                                               {"read-limit-size", "8192"},
                                               {"read-delay", "yes"},
                                               {"read-delay-duration", "200000"}}));
  ui::Window& window = open_from_menu();
  click(window, 按钮_扫描);
  ASSERT_TRUE(wait_until([&] { return window.text(标签_扫描状态) == "正在扫描第 2 页…"; }));
  click(window, 按钮_取消);
  wait_for_scan_and_batch();

  EXPECT_EQ(rows(), 1);
  EXPECT_TRUE(result().starts_with("扫描已取消，已扫描的 1 页照常识别。\r\n批量识别完成"))
      << result();
}

TEST_F(ScanIntoRecords, ADeviceFaultIsToldInWordsAndTheWindowStaysForAnotherTry) {
  // The pnm device's fault (the test device's would hang now and then: it
  // ends its reader thread with pthread_cancel).
  const std::string page = (folder_ / "page.pgm").string();
  ASSERT_TRUE(QImage(64, 48, QImage::Format_Grayscale8).save(QString::fromStdString(page), "PGM"));
  const std::vector<std::pair<std::string, std::string>> no_fault = {
      {"filename", page}, {"status-coveropen", "no"}, {"status-jammed", "no"}};
  auto cover_open = no_fault;
  cover_open.push_back({"status-coveropen", "yes"});
  scan::set_extra_scan_options(device_options(cover_open));
  remember({"pnm:0", "", 75, ""});
  ui::Window& window = open_from_menu();
  click(window, 按钮_扫描);
  wait_for_scan_and_batch();

  const std::string message = "扫描失败：扫描仪的盖板没有合上，请合上后重试。";
  EXPECT_EQ(window.text(标签_扫描状态), message);
  EXPECT_EQ(result(), message);
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(answered_.load(), 0);
  EXPECT_NE(scan_window_widget(), nullptr);
  EXPECT_FALSE(window.disabled(按钮_扫描));

  // The cover closed: the same window scans.
  scan::set_extra_scan_options(device_options(no_fault));
  click(window, 按钮_扫描);
  wait_for_scan_and_batch();
  EXPECT_EQ(rows(), 1);
}

// ctest runs these with a dll.conf that names no backend.
class ScanWindowNoScanner : public ScanWindowTest {};

TEST_F(ScanWindowNoScanner, TheClerkIsToldToConnectAScannerAndNothingElseChanges) {
  start_main_window();
  shell::IdCardRecord before;
  before.name = "王五";
  shell::add_record_row(main(), before);
  main().set_text(shell::编辑框_识别结果, "");
  ui::Window& window = open_from_menu();
  EXPECT_EQ(window.text(标签_扫描状态), scan::NO_SCANNER_MESSAGE);
  EXPECT_EQ(result(), scan::NO_SCANNER_MESSAGE);
  EXPECT_TRUE(window.items(组合框_扫描仪).empty());
  EXPECT_TRUE(window.disabled(按钮_扫描));
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(main().cell(shell::超级列表框1, 0, 1), "王五");
  EXPECT_TRUE(boxes_.empty());
}

// A photocopy page (both sides of a card, A4 at about 150 dpi) through the
// pnm device and the bundled recognition service.
class ScanPageWithBundledService : public ScanWindowTest {
 protected:
  static void SetUpTestSuite() {
    url_ = "http://127.0.0.1:" + std::to_string(testsupport::unused_port());
    started_ = recognition::ensure_local_service(YANMING_OCR_LAUNCHER, url_, 60000);
  }
  static void TearDownTestSuite() { recognition::stop_local_service(); }
  static std::string url_;
  static bool started_;
};
std::string ScanPageWithBundledService::url_;
bool ScanPageWithBundledService::started_ = false;

TEST_F(ScanPageWithBundledService, APhotocopyPageBecomesTheCardsRecord) {
  ASSERT_TRUE(started_) << "the bundled service did not answer at " << url_;
  recognition::set_ocr_base_url_for_tests(url_);
  recognition::keep_access_token(recognition::request_access_token(),
                                 recognition::access_token_generation());
  ASSERT_FALSE(recognition::access_token().empty());
  // The page as the pnm device reads it: a PPM file.
  const std::string page = (folder_ / "page.ppm").string();
  ASSERT_TRUE(QImage(QString::fromStdString(std::string(YANMING_SCAN_FIXTURES) + "/page_001.jpg"))
                  .convertToFormat(QImage::Format_RGB888)
                  .save(QString::fromStdString(page), "PPM"));
  scan::set_extra_scan_options(device_options({{"filename", page}, {"status-coveropen", "no"}}));
  remember({"pnm:0", "", 150, ""});
  start_main_window();
  choose_precise_front();
  ui::Window& window = open_from_menu();
  click(window, 按钮_扫描);
  wait_for_scan_and_batch();

  ASSERT_EQ(rows(), 1) << platform::gb18030_to_utf8(result());
  // A page holding both sides is read once per side: one complete record,
  // every field this card's.
  const Strings card = {"侯家浩",
                        "男",
                        "门巴",
                        "19530824",
                        "湖北省武汉市武昌区花园路306号",
                        "420106195308240778",
                        "武汉市公安局武昌分局",
                        "20190510",
                        "长期"};
  for (int column = 1; column <= 9; ++column) {
    EXPECT_EQ(main().cell(shell::超级列表框1, 0, column),
              card[static_cast<std::size_t>(column - 1)])
        << "column " << column;
  }
}

}  // namespace
