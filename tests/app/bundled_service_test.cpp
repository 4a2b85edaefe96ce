// The program end to end as the clerk runs it offline: the bundled
// recognition service started from its launcher, the program's own wiring,
// card pictures dropped on the window, and the rows that come out.

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/program_actions.h"
#include "platform/files.h"
#include "tests/app/window_drops.h"
#include "recognition/local_service.h"
#include "recognition/ocr_service.h"
#include "recognition/recognition_job.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/record_checks.h"
#include "shell/records_table.h"
#include "tests/support/local_server.h"

namespace {

using Strings = std::vector<std::string>;

const std::string kCards = YANMING_CARD_FIXTURES;

class BundledService : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    url_ = "http://127.0.0.1:" + std::to_string(testsupport::unused_port());
    started_ = recognition::ensure_local_service(YANMING_OCR_LAUNCHER, url_, 30000);
  }
  static void TearDownTestSuite() { recognition::stop_local_service(); }

  void SetUp() override {
    ASSERT_TRUE(started_) << "the bundled service did not answer at " << url_;
    recognition::set_ocr_base_url_for_tests(url_);
    controller_ = std::make_unique<shell::MainWindowController>(app::program_actions());
    controller_->start();
    // The token is fetched off the UI thread; the capture button comes back
    // once it is in.
    for (int i = 0; i < 3000 && main().disabled(shell::按钮_截图); ++i) QTest::qWait(10);
  }
  void TearDown() override {
    wait_for_jobs();
    shell::mark_records_exported();
  }

  ui::Window& main() { return controller_->window(); }
  void choose(bool precise, bool front) {
    main().set_checked(shell::高精识别单选框, precise);
    main().set_checked(shell::普通识别单选框, !precise);
    main().set_checked(shell::个人头像单选框, front);
    main().set_checked(shell::国徽单选框, !front);
  }
  void drop(const std::string& path) { testsupport::drop_on_window(main(), path); }
  void wait_for_jobs() { testsupport::wait_for_recognitions(); }
  Strings row(int r) {
    Strings cells;
    for (int c = 0; c < shell::kRecordColumns; ++c)
      cells.push_back(main().cell(shell::超级列表框1, r, c));
    return cells;
  }

  static std::string url_;
  static bool started_;
  std::unique_ptr<shell::MainWindowController> controller_;
};

std::string BundledService::url_;
bool BundledService::started_ = false;

TEST_F(BundledService, StartUpGetsATokenFromIt) {
  EXPECT_TRUE(main().text(shell::编辑框_识别结果).starts_with("文字识别初始化完毕！"))
      << main().text(shell::编辑框_识别结果);
}

// A front and then a back dropped in each mode: precise mode files the
// service's fields, general mode the program's caption cuts of its lines.
TEST_F(BundledService, DroppedFrontAndBackFillOneRowInEitherMode) {
  const struct {
    const char* mode;
    bool precise;
    Strings expected;
  } cases[] = {
      {"precise",
       true,
       {"1", "蔡然", "男", "汉", "20010927", "河南省周口市扶沟县郑城镇李家湾村11组74号",
        "411621200109276050", "隆回县公安局", "20170514", "长期"}},
      {"general",
       false,
       {"2", "蔡然", "男", "汉", "2001年9月27日", "河南省周口市扶沟县郑城镇李家湾村11组74号",
        "411621200109276050", "隆回县公安局", "20170514", "长期"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    choose(c.precise, true);
    drop(kCards + "/front_003.jpg");
    const int filed = main().row_count(shell::超级列表框1) - 1;
    ASSERT_GE(filed, 0) << main().text(shell::编辑框_识别结果);
    choose(c.precise, false);
    drop(kCards + "/back_002.jpg");
    EXPECT_EQ(row(filed), c.expected) << main().text(shell::编辑框_识别结果);
    // The row's cards follow it; in precise mode with the selected field's
    // box as the service found it.
    for (const auto& [column, card] :
         {std::pair(1, "/front_003.jpg"), std::pair(7, "/back_002.jpg")}) {
      main().select_cell(shell::超级列表框1, filed, column);
      EXPECT_TRUE(main().picture(shell::图片框_图片数据) ==
                  platform::read_whole_file(kCards + card))
          << card;
      if (c.precise) {
        EXPECT_EQ(main().picture_marks(shell::图片框_图片数据).size(), 1u) << card;
      }
    }
  }
}

// A name character outside the model's list (嬿) is read as nothing: the
// row marks the name for checking in either mode, while a clean card gets no
// such mark. The identity card's field boxes lie inside the picture kept.
TEST_F(BundledService, AnUnreadNameCharacterIsMarkedAndACleanCardIsNot) {
  const std::string doubtful(shell::kDoubtfulText);
  const auto doubted_columns = [this, &doubtful](int r) {
    std::vector<int> columns;
    for (int c = 1; c < shell::kRecordColumns; ++c)
      if (main().cell_warning(shell::超级列表框1, r, c).find(doubtful) != std::string::npos)
        columns.push_back(c);
    return columns;
  };
  for (const bool precise : {true, false}) {
    SCOPED_TRACE(precise ? "precise" : "general");
    choose(precise, true);
    drop(kCards + "/front_002.jpg");
    const int unread = main().row_count(shell::超级列表框1) - 1;
    ASSERT_GE(unread, 0) << main().text(shell::编辑框_识别结果);
    EXPECT_EQ(row(unread)[1], "卢德");
    const std::vector<int> doubted = doubted_columns(unread);
    EXPECT_NE(std::find(doubted.begin(), doubted.end(), 1), doubted.end()) << "the name";
    drop(kCards + "/front_003.jpg");
    EXPECT_EQ(doubted_columns(unread + 1), std::vector<int>{});
  }
  const int last = shell::records().size() - 3;  // the precise reading of front_003
  const auto pictures = shell::records().pictures(*shell::records().id_at(last));
  ASSERT_EQ(pictures.size(), 1u);
  const QImage card = QImage::fromData(QByteArray::fromStdString(pictures[0].bytes));
  const QJsonObject boxes =
      QJsonDocument::fromJson(QByteArray::fromStdString(pictures[0].field_boxes)).object();
  EXPECT_EQ(boxes.keys().size(), 6) << pictures[0].field_boxes;
  for (const QString& field : boxes.keys()) {
    const QJsonObject box = boxes[field].toObject();
    const QRect rect(box["left"].toInt(), box["top"].toInt(), box["width"].toInt(),
                     box["height"].toInt());
    EXPECT_TRUE(card.rect().contains(rect) && !rect.isEmpty()) << field.toStdString();
  }
}

// The service killed between two cards, as a crash would end it: the status
// line says it is restarting, the next card dropped at once is still read
// (sent again once the service is back), and the line says ready again.
TEST_F(BundledService, AKilledServiceComesBackAndTheNextCardIsRead) {
  using State = recognition::LocalServiceStatus::State;
  // The notice step's line comes after the token's; let it settle first.
  for (int i = 0; i < 500 && main().text(shell::公告).empty(); ++i) QTest::qWait(10);
  choose(true, true);
  drop(kCards + "/front_003.jpg");
  const int rows = main().row_count(shell::超级列表框1);
  ASSERT_GE(rows, 1) << main().text(shell::编辑框_识别结果);

  const int service = recognition::local_service_status().process_id;
  ASSERT_GT(service, 0);
  ASSERT_EQ(::kill(service, SIGKILL), 0);
  const std::string restarting = "本机离线识别服务意外停止，正在重新启动……";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (main().text(shell::公告) != restarting && std::chrono::steady_clock::now() < deadline)
    QTest::qWait(2);
  EXPECT_EQ(main().text(shell::公告), restarting);
  EXPECT_NE(recognition::local_service_status().state, State::ready);

  drop(kCards + "/front_003.jpg");
  ASSERT_EQ(main().row_count(shell::超级列表框1), rows + 1) << main().text(shell::编辑框_识别结果);
  EXPECT_EQ(row(rows)[6], "411621200109276050");
  QCoreApplication::processEvents();
  EXPECT_EQ(main().text(shell::公告), "本机离线识别服务已就绪，图片只在本机识别，不上传网络。");
  EXPECT_NE(recognition::local_service_status().process_id, service);
}

}  // namespace
