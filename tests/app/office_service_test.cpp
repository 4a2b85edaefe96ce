// The program at a desk of an office that runs one recognition service for
// all its desks: its service address is the office's nginx site over TLS, in
// front of two service instances that take desk keys only, and its keys are
// the desk's own (here the compiled-in ones, as a build for that desk sets
// them with -DYANMING_API_KEY and -DYANMING_SECRET_KEY).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/program_actions.h"
#include "recognition/access_token.h"
#include "tests/app/window_drops.h"
#include "platform/http.h"
#include "recognition/ocr_service.h"
#include "recognition/recognition_job.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/records_table.h"

namespace {

const std::string kCards = YANMING_CARD_FIXTURES;

class OfficeService : public testing::Test {
 protected:
  // The site runs until its standard input closes; it prints where it is
  // once nginx and both instances answer.
  static void SetUpTestSuite() {
    site_ = std::make_unique<QProcess>();
    site_->setProgram(YANMING_NODE);
    site_->setArguments(
        {YANMING_OFFICE_SITE, "--desk",
         QString("desk1:%1:%2")
             .arg(QString::fromStdString(recognition::compiled_ocr_service().api_key),
                  QString::fromStdString(recognition::compiled_ocr_service().secret_key))});
    site_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    site_->start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!site_->canReadLine() && std::chrono::steady_clock::now() < deadline) {
      if (!site_->waitForReadyRead(1000) && site_->state() == QProcess::NotRunning) break;
    }
    if (!site_->canReadLine()) return;
    const auto where = nlohmann::json::parse(site_->readLine().toStdString(), nullptr, false);
    if (!where.is_object()) return;
    url_ = where.value("url", "");
    ca_file_ = where.value("ca_file", "");
  }
  static void TearDownTestSuite() {
    site_->closeWriteChannel();
    if (!site_->waitForFinished(30000)) site_->kill();
    site_->waitForFinished(5000);
    site_.reset();
  }

  void SetUp() override {
    ASSERT_FALSE(url_.empty()) << "the office site did not start";
    recognition::set_ocr_base_url_for_tests(url_);
    platform::HttpTestSettings settings;
    settings.extra_ca_file = ca_file_;
    platform::set_http_test_settings(settings);
    recognition::keep_access_token("", recognition::access_token_generation());
    controller_ = std::make_unique<shell::MainWindowController>(app::program_actions());
    controller_->start();
    // The start-up token is fetched off the UI thread.
    ASSERT_TRUE(QTest::qWaitFor([] { return !recognition::access_token().empty(); }, 60000));
  }
  void TearDown() override {
    wait_for_jobs();
    shell::mark_records_exported();
    platform::set_http_test_settings(platform::HttpTestSettings());
  }

  ui::Window& main() { return controller_->window(); }
  void drop(const std::string& path) { testsupport::drop_on_window(main(), path); }
  void wait_for_jobs() { testsupport::wait_for_recognitions(); }

  static std::unique_ptr<QProcess> site_;
  static std::string url_;
  static std::string ca_file_;
  std::unique_ptr<shell::MainWindowController> controller_;
};

std::unique_ptr<QProcess> OfficeService::site_;
std::string OfficeService::url_;
std::string OfficeService::ca_file_;

TEST_F(OfficeService, ADeskReadsACardThroughTheOfficeSite) {
  // The token names the desk: it came from the office's desk keys, not the
  // one key a service on this machine would take.
  EXPECT_NE(
      recognition::access_token().find("." + recognition::compiled_ocr_service().api_key + "-"),
      std::string::npos)
      << recognition::access_token();
  main().set_checked(shell::高精识别单选框, true);
  main().set_checked(shell::普通识别单选框, false);
  main().set_checked(shell::个人头像单选框, true);
  main().set_checked(shell::国徽单选框, false);
  drop(kCards + "/front_003.jpg");
  ASSERT_EQ(main().row_count(shell::超级列表框1), 1) << main().text(shell::编辑框_识别结果);
  EXPECT_EQ(main().cell(shell::超级列表框1, 0, 1), "蔡然");
  EXPECT_EQ(main().cell(shell::超级列表框1, 0, 6), "411621200109276050");
}

}  // namespace
