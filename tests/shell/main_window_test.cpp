#include "shell/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QWidget>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

#include "platform/files.h"
#include "shell/record_commands.h"
#include "shell/record_export.h"
#include "tests/shell/fake_records_store.h"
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

// Maximised or enlarged, the window gives the extra room to the table; the
// controls on the left stay where the layout puts them, the lines under the
// table stay under it.
TEST_F(MainWindow, AGrownWindowGivesItsRoomToTheTable) {
  controller_->start();
  QWidget* main = top(window());
  EXPECT_TRUE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
  main->resize(main->size() + QSize(200, 100));
  const ControlCase cases[] = {
      {u8"图片框_图片数据", 9, 8, 328, 224, true, true},
      {u8"编辑框_识别结果", 8, 240, 328, 168, true, true},
      {u8"分组框2", 168, 416, 160, 48, true, true},
      {u8"关于软件", 232, 472, 96, 24, true, true},
      {u8"超级列表框1", 352, 8, 840, 604, true, true},
      {u8"公告", 8, 612, 856, 24, true, true},
      {u8"标签_待核对", 352, 636, 640, 20, false, true},
  };
  for (const ControlCase& c : cases)
    EXPECT_EQ(find(window(), c.name)->geometry(), QRect(c.x, c.y, c.width, c.height))
        << reinterpret_cast<const char*>(c.name);
  // Never smaller than the layout: everything is back in its place.
  main->resize(400, 300);
  EXPECT_EQ(main->size(), QSize(995, 556));
  EXPECT_EQ(find(window(), u8"超级列表框1")->geometry(), QRect(352, 8, 640, 504));
  EXPECT_EQ(find(window(), u8"公告")->geometry(), QRect(8, 512, 856, 24));
}

// The number column holds 18 characters in whatever font the desktop has,
// also when the widths of an earlier run, made for another font, come back.
TEST_F(MainWindow, TheNumberColumnHoldsEighteenCharacters) {
  add_front(kFrontLabelled);
  auto* table = static_cast<QTableView*>(find(window(), u8"超级列表框1"));
  EXPECT_LE(static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(6),
            table->columnWidth(6));
  std::vector<int> remembered = window().column_widths(shell::超级列表框1);
  remembered[6] = 100;
  remembered[5] = 90;
  window().set_column_widths(shell::超级列表框1, remembered);
  EXPECT_LE(static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(6),
            table->columnWidth(6));
  EXPECT_EQ(table->columnWidth(5), 90);
}

// Several rows go at once, after one question that says how many; one row
// keeps the question it always had.
TEST_F(MainWindow, DeleteRemovesTheSelectedRowsAfterOneQuestion) {
  controller_->start();
  QApplication::setActiveWindow(top(window()));
  ASSERT_TRUE(QTest::qWaitForWindowActive(top(window())));
  auto* table = static_cast<QTableView*>(find(window(), u8"超级列表框1"));
  for (int i = 0; i < 4; ++i) add_front(kFrontLabelled);
  const auto click_row = [table](int r, Qt::KeyboardModifiers keys) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, keys,
                      table->visualRect(table->model()->index(r, 1)).center());
  };
  const auto seq_nos = [this] {
    std::vector<std::string> numbers;
    for (int r = 0; r < window().row_count(shell::超级列表框1); ++r) numbers.push_back(row(r)[0]);
    return numbers;
  };
  click_row(0, {});
  click_row(2, Qt::ControlModifier);
  EXPECT_EQ(window().selected_rows(shell::超级列表框1), (std::vector<int>{0, 2}));
  EXPECT_EQ(window().selected_row(shell::超级列表框1), -1) << "no single record to correct";
  answers_ = {false};
  QTest::keyClick(table, Qt::Key_Delete);
  EXPECT_EQ(seq_nos(), (std::vector<std::string>{"1", "2", "3", "4"}));
  answers_ = {true};
  shell::delete_selected_records(window());
  EXPECT_EQ(seq_nos(), (std::vector<std::string>{"2", "4"}));
  click_row(1, {});
  QTest::keyClick(table, Qt::Key_Delete);
  EXPECT_EQ(seq_nos(), (std::vector<std::string>{"2"}));
  ASSERT_EQ(asked_.size(), 3u);
  EXPECT_EQ(asked_[0].text, "删除后无法恢复，您确认要删除选中的 2 条记录么？");
  EXPECT_EQ(asked_[1].text, asked_[0].text);
  EXPECT_EQ(asked_[2].text, "删除后无法恢复，您确认要删除此项么？");
  // Shift selects a run of rows.
  add_front(kFrontLabelled);
  add_front(kFrontLabelled);
  click_row(0, {});
  click_row(2, Qt::ShiftModifier);
  EXPECT_EQ(window().selected_rows(shell::超级列表框1), (std::vector<int>{0, 1, 2}));
}

// F2 edits the cell in place; Enter saves it with no question, as in a
// spreadsheet, and Ctrl+Z undoes the corrections newest first, each on its
// own record, never over a value changed otherwise since.
TEST_F(MainWindow, F2CorrectsACellAndCtrlZUndoesTheCorrections) {
  controller_->start();
  QApplication::setActiveWindow(top(window()));
  ASSERT_TRUE(QTest::qWaitForWindowActive(top(window())));
  auto* table = static_cast<QTableView*>(find(window(), u8"超级列表框1"));
  const shell::RecordId first = add_front(kFrontLabelled);
  const shell::RecordId second = add_front(kFrontLabelled);
  // The recogniser doubted the first name: corrected, the doubt goes;
  // undone, it comes back with the figure.
  shell::records().update(first, [](shell::IdCardRecord& r) { r.lowest_probability.name = 0.3; });
  shell::show_record_checks(window());
  const auto doubted = [this] { return window().cell_warning(shell::超级列表框1, 0, 1); };
  ASSERT_EQ(doubted(), "识别把握不大，请对照原图核对。");
  shell::mark_records_exported();
  const auto type_into = [&](int r, const char* text) {
    window().select_cell(shell::超级列表框1, r, 1);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_F2);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();  // the editor saves on its way out
  };
  const auto name = [](shell::RecordId id) { return shell::records().find(id)->name; };
  const auto undo = [table] { QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier); };
  type_into(0, "Wang");
  type_into(1, "Zhao");
  EXPECT_EQ(name(first), "Wang");
  EXPECT_EQ(name(second), "Zhao");
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(shell::records().unexported_count(), 2);
  EXPECT_EQ(table->indexWidget(table->currentIndex()), nullptr);
  EXPECT_EQ(doubted(), "");

  undo();
  EXPECT_EQ(name(second), "张三");
  EXPECT_EQ(name(first), "Wang");
  undo();
  EXPECT_EQ(name(first), "张三");
  EXPECT_EQ(doubted(), "识别把握不大，请对照原图核对。");
  QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(name(first), "Wang");
  EXPECT_EQ(doubted(), "");

  // Changed otherwise since: the correction is passed over.
  shell::records().update(first, [](shell::IdCardRecord& r) { r.name = "Qian"; });
  undo();
  EXPECT_EQ(name(first), "Qian");
  // Its record deleted: nothing else changes, the numbers stay in place.
  type_into(0, "Sun");
  shell::delete_record_row(window(), first);
  undo();
  EXPECT_EQ(name(second), "张三");
  EXPECT_EQ(window().row_count(shell::超级列表框1), 1);

  // The result box keeps Ctrl+Z for its own text.
  type_into(0, "Zhou");
  auto* result = find(window(), u8"编辑框_识别结果");
  result->setFocus();
  QTest::keyClicks(result, "abc");
  QTest::keyClick(result, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(name(second), "Zhou");
}

TEST_F(MainWindow, StartsOnTheFrontSideInGeneralModeWithAnEmptyTable) {
  EXPECT_TRUE(window().checked(shell::个人头像单选框));
  EXPECT_FALSE(window().checked(shell::国徽单选框));
  EXPECT_TRUE(window().checked(shell::普通识别单选框));
  EXPECT_FALSE(window().checked(shell::高精识别单选框));
  EXPECT_EQ(window().row_count(shell::超级列表框1), 0);
  auto* table = static_cast<QTableView*>(find(window(), u8"超级列表框1"));
  ASSERT_EQ(table->model()->columnCount(), 10);
  EXPECT_EQ(table->model()->headerData(6, Qt::Horizontal).toString(),
            QString::fromUtf8(u8"身份证号码"));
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

// Closing with unexported records offers to keep them (only when they are on
// disk), to export them, or to discard them; closing the question keeps the
// window. What each answer leaves in the store is what the next start shows.
TEST_F(MainWindow, ClosingWithUnexportedRowsOffersToKeepExportOrDiscardThem) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("yanming-close-choice-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const struct {
    const char* what;
    bool stored;
    bool store_failing;
    const char* choice;
    bool export_fails;
    std::vector<std::string> offered;
    bool closes;
    std::size_t left_in_store;
  } cases[] = {
      {"kept for the next start", true, false, "保留", false, {"保留", "导出", "丢弃"}, true, 2},
      {"discarded", true, false, "丢弃", false, {"保留", "导出", "丢弃"}, true, 1},
      {"exported", true, false, "导出", false, {"保留", "导出", "丢弃"}, true, 2},
      {"export failed", true, false, "导出", true, {"保留", "导出", "丢弃"}, false, 2},
      {"question closed", true, false, "", false, {"保留", "导出", "丢弃"}, false, 2},
      {"store cannot be written", true, true, "保留", false, {"导出", "丢弃"}, false, 1},
      {"no store, discarded", false, false, "丢弃", false, {"导出", "丢弃"}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shell::MainWindowActions actions;
    const fs::path exports = c.export_fails ? folder / "missing" : folder;
    actions.export_place = [exports] {
      return shell::ExportPlace{exports.string(), {2024, 3, 5, 14, 7, 9}};
    };
    controller_ = std::make_unique<shell::MainWindowController>(std::move(actions));
    auto state = std::make_shared<shell_test::FakeStoreState>();
    if (c.stored) {
      shell::restore_records(window(), std::make_unique<shell_test::FakeRecordsStore>(state), {});
    }
    controller_->start();
    add_front(kFrontLabelled);
    answers_ = {false};  // an export: do not open the file
    ASSERT_NE(shell::export_records_text(window(), {folder.string(), {2024, 3, 5, 14, 7, 9}}), "");
    state->failing = c.store_failing;
    add_front(kFrontLabelled);
    questions_.clear();
    choice_ = c.choice;
    answers_ = {false};
    window().close();
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_NE(questions_[0].text.find("1 条记录还没有导出"), std::string::npos)
        << questions_[0].text;
    EXPECT_EQ(questions_[0].choices, c.offered);
    EXPECT_EQ(window().is_visible(), !c.closes);
    EXPECT_EQ(state->records.size(), c.left_in_store);
    if (std::string(c.choice) == "导出" && c.closes) {
      EXPECT_EQ(shell::records().unexported_count(), 0);
      EXPECT_TRUE(fs::exists(folder / u8"导出EXCEL_2024年3月5日14时7分9秒.csv"));
    }
    if (window().is_visible()) {
      choice_ = "丢弃";
      window().close();
      EXPECT_FALSE(window().is_visible());
    }
  }
  fs::remove_all(folder);
}

// A store that cannot be written: the rows stay, and the result box says so
// on top of what the recognition showed, where a correction of the shown
// record does not read it; it says so again when the disk is back.
TEST_F(MainWindow, AStoreFaultIsToldInTheResultBoxAndTheRowsStay) {
  auto state = std::make_shared<shell_test::FakeStoreState>();
  shell::restore_records(window(), std::make_unique<shell_test::FakeRecordsStore>(state), {});
  state->failing = true;
  // As a recognition files a front side: the row, then the row's text.
  const auto file_front = [this] {
    add_front(kFrontLabelled);
    shell::show_selected_record(window());
    ui::wait_processing_events(20);
    return shell::format_record_text(*shell::records().find(
        *shell::records().id_at(window().row_count(shell::超级列表框1) - 1)));
  };
  const std::string told = "记录无法保存到磁盘：磁盘空间已满。表格中的记录仍在，请尽快导出。\r\n";
  for (int i = 0; i < 2; ++i) {
    const std::string shown = file_front();
    EXPECT_EQ(window().text(shell::编辑框_识别结果), told + shown);
  }
  // Corrected as shown, the record reads its fields, not the line.
  window().set_text(shell::编辑框_识别结果,
                    told + kFrontLabelled.substr(kFrontLabelled.find("姓名")));
  answers_ = {true};
  shell::correct_selected_record(window());
  ui::wait_processing_events(20);
  EXPECT_EQ(shell::records().find(*shell::records().id_at(1))->id_number, "110101199001011234");
  EXPECT_EQ(window().row_count(shell::超级列表框1), 2);
  EXPECT_TRUE(state->records.empty());

  state->failing = false;
  const std::string shown = file_front();
  EXPECT_EQ(window().text(shell::编辑框_识别结果), "表格中的记录已重新保存到磁盘。\r\n" + shown);
  EXPECT_EQ(state->records.size(), 3u);
}

// 清空表格 is the last item of the menu; it asks once, then the table and the
// store are empty.
TEST_F(MainWindow, ClearingTheTableAsksOnceThenEmptiesTableAndStore) {
  auto state = std::make_shared<shell_test::FakeStoreState>();
  shell::restore_records(window(), std::make_unique<shell_test::FakeRecordsStore>(state), {});
  shell::add_record_row(window(), {}, {{shell::PictureSide::front, "jpeg", ""}});
  add_front(kFrontLabelled);
  shell::mark_records_exported();
  add_front(kFrontLabelled);
  std::vector<std::string> menu;
  ui::set_popup_menu_answerer([&menu](const std::vector<std::string>& items) {
    menu = items;
    return static_cast<int>(std::find(items.begin(), items.end(), "清空表格") - items.begin());
  });
  for (const bool ok : {false, true}) {
    asked_.clear();
    answers_ = {ok};
    shell::open_record_menu(window(), {});
    ASSERT_FALSE(menu.empty());
    // after the menu's earlier items, before the later ones
    ASSERT_GE(menu.size(), 9u);
    EXPECT_EQ(menu[8], "清空表格");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(
        asked_[0].text,
        "确定要清空表格么？表格中的 3 条记录（其中 1 条未导出）和它们的图片将从表格和磁盘上删除，"
        "无法恢复。");
    EXPECT_EQ(window().row_count(shell::超级列表框1), ok ? 0 : 3);
    EXPECT_EQ(state->records.size(), ok ? 0u : 3u);
    EXPECT_EQ(state->pictures.size(), ok ? 0u : 3u);
    if (ok) break;
  }
  EXPECT_EQ(window().text(shell::标签_待核对), "");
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
          shell::delete_selected_records(window());
          ASSERT_EQ(window().row_count(shell::超级列表框1), rows - 1);
          break;
      }
    }
    questions_.clear();
    choice_ = "";
    window().close();
    EXPECT_EQ(questions_.size(), c.asks ? 1u : 0u);
    EXPECT_EQ(window().is_visible(), c.asks) << "closing the question keeps the window";
    if (window().is_visible()) {
      choice_ = "丢弃";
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
  shell::MainWindowController controller(actions);
  controller.start();
  EXPECT_TRUE(controller.window().is_visible());
  ui::wait_processing_events(50);
  EXPECT_EQ(shown, (std::vector<std::string>{"awaited"}));

  *release = true;
  for (int i = 0; i < 500 && shown.size() < 3; ++i) ui::wait_processing_events(10);
  EXPECT_EQ(shown, (std::vector<std::string>{"awaited", "token abc", "notice page"}));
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

}  // namespace
