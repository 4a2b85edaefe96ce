#include "shell/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QWidget>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "platform/files.h"
#include "shell/record_commands.h"
#include "shell/record_export.h"
#include "tests/shell/shell_fixture.h"

namespace {

using shell_test::kBackLabelled;
using shell_test::kFrontLabelled;

QWidget* top(ui::Window& window) { return static_cast<QWidget*>(window.native_handle()); }

// Object names are UTF-8 to Qt; the literals of this file are GBK.
QWidget* find(ui::Window& window, const char8_t* name) {
  return top(window)->findChild<QWidget*>(QString::fromUtf8(reinterpret_cast<const char*>(name)));
}

struct ControlCase {
  const char8_t* name;
  int x, y, width, height;
  bool visible;
  bool enabled;
};

class MainWindow : public shell_test::ShellTest {};

TEST_F(MainWindow, ControlsStandWhereTheLayoutPutsThem) {
  const ControlCase cases[] = {
      {u8"图片框_图片数据", 9, 8, 328, 224, true, true},
      {u8"编辑框_识别结果", 8, 240, 328, 168, true, true},
      {u8"分组框1", 8, 416, 144, 48, true, true},
      {u8"国徽单选框", 8, 16, 64, 24, true, true},
      {u8"个人头像单选框", 72, 16, 64, 24, true, true},
      {u8"分组框2", 168, 416, 160, 48, true, true},
      {u8"普通识别单选框", 8, 16, 72, 24, true, true},
      {u8"高精识别单选框", 80, 16, 72, 24, true, true},
      {u8"手工修改按钮", 16, 472, 96, 24, true, false},
      {u8"按钮_截图", 122, 472, 96, 24, true, true},
      {u8"关于软件", 232, 472, 96, 24, true, true},
      {u8"超级列表框1", 352, 8, 640, 504, true, true},
      {u8"公告", 8, 512, 856, 24, true, true},
      {u8"广告超级链接框", 880, 512, 112, 24, false, true},
      {u8"导出文本编辑框", 304, 464, 32, 32, false, true},
      {u8"标签_快捷键", 360, -112, 72, 32, false, true},
  };
  for (const ControlCase& c : cases) {
    QWidget* widget = find(window(), c.name);
    ASSERT_NE(widget, nullptr) << reinterpret_cast<const char*>(c.name);
    EXPECT_EQ(widget->geometry(), QRect(c.x, c.y, c.width, c.height))
        << reinterpret_cast<const char*>(c.name);
    EXPECT_EQ(!widget->isHidden(), c.visible) << reinterpret_cast<const char*>(c.name);
    EXPECT_EQ(widget->isEnabled(), c.enabled) << reinterpret_cast<const char*>(c.name);
  }
  EXPECT_EQ(find(window(), u8"国徽单选框")->parentWidget(), find(window(), u8"分组框1"));
  EXPECT_EQ(find(window(), u8"高精识别单选框")->parentWidget(), find(window(), u8"分组框2"));
  EXPECT_EQ(top(window())->windowTitle(), QString::fromUtf8(u8"雁鸣证读"));
  EXPECT_EQ(window().text(shell::按钮_截图), "截图识别");
  EXPECT_EQ(window().text(shell::标签_快捷键), "快捷截图 F3");
}

TEST_F(MainWindow, StartsOnTheFrontSideInGeneralModeWithAnEmptyTable) {
  EXPECT_TRUE(window().checked(shell::个人头像单选框));
  EXPECT_FALSE(window().checked(shell::国徽单选框));
  EXPECT_TRUE(window().checked(shell::普通识别单选框));
  EXPECT_FALSE(window().checked(shell::高精识别单选框));
  EXPECT_EQ(window().row_count(shell::超级列表框1), 0);
  auto* table = static_cast<QTableWidget*>(find(window(), u8"超级列表框1"));
  ASSERT_EQ(table->columnCount(), 10);
  EXPECT_EQ(table->horizontalHeaderItem(6)->text(), QString::fromUtf8(u8"身份证号码"));
  EXPECT_EQ(table->columnWidth(5), 150);
}

TEST_F(MainWindow, SideButtonsNeverShowBothChecked) {
  controller_->start();
  QTest::mouseClick(find(window(), u8"国徽单选框"), Qt::LeftButton);
  EXPECT_TRUE(window().checked(shell::国徽单选框));
  EXPECT_FALSE(window().checked(shell::个人头像单选框));
  QTest::mouseClick(find(window(), u8"个人头像单选框"), Qt::LeftButton);
  EXPECT_TRUE(window().checked(shell::个人头像单选框));
  EXPECT_FALSE(window().checked(shell::国徽单选框));
}

TEST_F(MainWindow, EscapeOnTheTableClosesAnUnchangedWindow) {
  controller_->start();
  QTest::keyClick(find(window(), u8"超级列表框1"), Qt::Key_Escape);
  EXPECT_FALSE(window().is_visible());
  EXPECT_TRUE(asked_.empty());
}

TEST_F(MainWindow, ClosingWithUnexportedRowsAsksFirst) {
  controller_->start();
  add_front(kFrontLabelled);
  answers_ = {false};
  window().close();
  EXPECT_TRUE(window().is_visible());
  EXPECT_EQ(window().row_count(shell::超级列表框1), 1);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].text, "表格中还有未导出的数据，关闭后将全部丢失，确定要退出么？");
  EXPECT_EQ(asked_[0].buttons, ui::MessageButtons::ok_cancel);
  answers_ = {true};
  QTest::keyClick(top(window()), Qt::Key_Escape);
  EXPECT_FALSE(window().is_visible());
}

// What the clerk does to the table before closing MainWindow.
enum class Step { add, complete, correct, export_text, failed_export, delete_last, delete_first };

TEST_F(MainWindow, CloseAsksOnlyWhileRowsAddedOrChangedSinceTheLastExportRemain) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("yanming-close-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  using enum Step;
  const struct {
    const char* what;
    std::vector<Step> steps;
    bool asks;
  } cases[] = {
      {"empty table", {}, false},
      {"a row added", {add}, true},
      {"exported", {add, export_text}, false},
      {"the only unexported row deleted", {add, export_text, add, delete_last}, false},
      {"an exported row deleted, an unexported one kept",
       {add, export_text, add, delete_first},
       true},
      {"every row deleted unexported", {add, add, delete_first, delete_first}, false},
      {"back side filed after the export", {add, export_text, complete}, true},
      {"corrected after the export", {add, complete, export_text, correct}, true},
      {"a failed export keeps the marks", {add, failed_export}, true},
      {"added after a failed export, then exported", {add, failed_export, add, export_text}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller_ = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
    controller_->start();
    for (const Step step : c.steps) {
      const int rows = window().row_count(shell::超级列表框1);
      answers_.clear();
      switch (step) {
        case add:
          add_front(kFrontLabelled);
          break;
        case complete:
          complete_back(kBackLabelled);
          break;
        case correct:
          window().select_row(shell::超级列表框1, rows - 1);
          window().set_text(shell::编辑框_识别结果, kFrontLabelled + kBackLabelled);
          answers_ = {true};
          shell::correct_selected_record(window());
          break;
        case export_text:
          answers_ = {false};  // do not open the file
          ASSERT_NE(shell::export_records_text(window(), {folder.string(), {2024, 3, 5, 14, 7, 9}}),
                    "");
          break;
        case failed_export:
          ASSERT_EQ(shell::export_records_text(
                        window(), {(folder / "missing").string(), {2024, 3, 5, 14, 7, 9}}),
                    "");
          break;
        case delete_last:
        case delete_first:
          window().select_row(shell::超级列表框1, step == delete_last ? rows - 1 : 0);
          answers_ = {true};
          shell::delete_selected_record(window());
          ASSERT_EQ(window().row_count(shell::超级列表框1), rows - 1);
          break;
      }
    }
    asked_.clear();
    answers_ = {false};
    window().close();
    EXPECT_EQ(asked_.size(), c.asks ? 1u : 0u);
    EXPECT_EQ(window().is_visible(), c.asks) << "Cancel keeps the window";
    if (window().is_visible()) {
      answers_ = {true};
      window().close();
    }
  }
  fs::remove_all(folder);
}

TEST(MainWindowStartUp, ShowsTheWindowAtOnceAndTheStepsInTheirOrder) {
  // The token request is held until the test lets it go, as a slow service
  // would; the window must be up and usable meanwhile.
  auto release = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::string> shown;  // written on this (UI) thread only
  shell::MainWindowActions actions;
  actions.access_token.before = [&](ui::Window&) { shown.push_back("awaited"); };
  actions.access_token.fetch = [release] {
    while (!*release) platform::sleep_milliseconds(5);
    return std::string("abc");
  };
  actions.access_token.show = [&](ui::Window&, const std::string& token) {
    shown.push_back("token " + token);
  };
  actions.notice_page.fetch = [] { return std::string("page"); };
  actions.notice_page.show = [&](ui::Window&, const std::string& page) {
    shown.push_back("notice " + page);
  };
  shell::g_access_token.clear();
  shell::MainWindowController controller(actions);
  controller.start();
  EXPECT_TRUE(controller.window().is_visible());
  ui::wait_processing_events(50);
  EXPECT_EQ(shown, (std::vector<std::string>{"awaited"}));

  *release = true;
  for (int i = 0; i < 500 && shown.size() < 3; ++i) ui::wait_processing_events(10);
  EXPECT_EQ(shown, (std::vector<std::string>{"awaited", "token abc", "notice page"}));
  EXPECT_EQ(shell::g_access_token, "abc");
  controller.window().close();
}

TEST(MainWindowStartUp, AStepThatOutlivesTheWindowTouchesNothing) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto fetched = std::make_shared<std::atomic<bool>>(false);
  bool shown = false;
  {
    shell::MainWindowActions actions;
    actions.notice_page.fetch = [release, fetched] {
      while (!*release) platform::sleep_milliseconds(5);
      *fetched = true;
      return std::string("page");
    };
    actions.notice_page.show = [&shown](ui::Window&, const std::string&) { shown = true; };
    shell::MainWindowController controller(actions);
    controller.start();
    controller.window().close();
  }
  *release = true;
  while (!*fetched) platform::sleep_milliseconds(5);
  ui::wait_processing_events(50);
  EXPECT_FALSE(shown);
}

TEST(DroppedPaths, SeveralFilesNeverLookLikeOnePicture) {
  EXPECT_EQ(shell::dropped_paths_text({"/a/x.png"}), "/a/x.png");
  EXPECT_EQ(shell::dropped_paths_text({"/a/x.png", "/a/y.jpg"}), "/a/x.png\r\n/a/y.jpg\r\n");
}

}  // namespace
