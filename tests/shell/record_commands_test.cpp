/*
 * Tests the shell's record-table commands through the ShellTest fixture: correcting the selected
 * row from the result box's text, deleting rows, the record menu, and the checks that mark cells.
 * Each test files rows with add_front and complete_back, runs a command on window(), then reads
 * the outcome from row(), cell_warning and the asked_ log of questions. Answers to those questions
 * come from answers_, where false stands for cancel. The tests show that a correction asks before
 * it writes and leaves the correction button disabled both when it is confirmed and when it is
 * cancelled.
 */
#include "shell/record_commands.h"

#include <QPushButton>
#include <QTest>

#include "shell/record_checks.h"
#include "shell/result_box.h"
#include "tests/shell/shell_fixture.h"

namespace {

using shell_test::kBackLabelled;
using shell_test::kFrontLabelled;
using Strings = std::vector<std::string>;

// Adds two helpers so each correction test starts from the same complete, selected row.
class RecordCommands : public shell_test::ShellTest {
 protected:
  // A complete row, selected and shown, with the correction button enabled.
  void prepare_complete_row() {
    // The front side is filed first and the back completes that same row, so row 0 holds all ten
    // columns.
    add_front(kFrontLabelled);
    complete_back(kBackLabelled);
    // Showing the record puts its text in the result box and enables the correction button.
    shell::show_selected_record(window());
    // Without this guard, the later checks that the button ends up disabled could pass without the
    // command having done anything.
    ASSERT_FALSE(window().disabled(shell::手工修改按钮));
  }
  // Leaves answers_ as the test set it, so the test alone decides whether the confirmation is
  // accepted.
  void correct(const std::string& edited) {
    window().set_text(shell::编辑框_识别结果, edited);
    shell::correct_selected_record(window());
  }
};

TEST_F(RecordCommands, CorrectionRewritesEveryColumnButTheNumber) {
  prepare_complete_row();
  // The address is broken over two lines and is joined back into one column, so 某省 and 某县 become
  // 某省某县. Column 0, the sequence number, stays "1".
  correct(
      "姓名：李四\r\n性别：女\r\n民族：回\r\n出生：1985年2月3日\r\n住址：某省\r\n某县\r\n"
      "公民身份号码：X1\r\n签发机关：某县公安局\r\n签发日期：20150101\r\n失效日期：长期");
  EXPECT_EQ(row(0), (Strings{"1", "李四", "女", "回", "1985年2月3日", "某省某县", "X1",
                             "某县公安局", "20150101", "长期"}));
  // The correction asks exactly one question, and it offers both OK and Cancel.
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].text, "修改后无法恢复，您确认要修改此项么？");
  EXPECT_EQ(asked_[0].buttons, ui::MessageButtons::ok_cancel);
  EXPECT_TRUE(window().disabled(shell::手工修改按钮));
}

TEST_F(RecordCommands, WithoutIssuingAuthorityOnlyFrontColumnsChange) {
  prepare_complete_row();
  // The text has no back-side labels, so columns 7 to 9 keep the values the back side filed. The
  // number split over two lines is joined: "12" and "34" become "1234".
  correct(
      "姓名：李四\r\n性别：女\r\n民族：回\r\n出生：1985\r\n住址：某省\r\n公民身份号码：12\r\n34");
  EXPECT_EQ(row(0), (Strings{"1", "李四", "女", "回", "1985", "某省", "1234", "某市公安局",
                             "20100101", "20200101"}));
}

TEST_F(RecordCommands, KeepingTheWordButLosingTheLabelEmptiesColumnsSixAndSeven) {
  prepare_complete_row();
  // The issuing-authority line has its word but no colon. Both the number column and the authority
  // column come out empty, while the two dates after it are still read.
  correct(
      "姓名：张三\r\n性别：男\r\n民族：汉\r\n出生：1990\r\n住址：某地\r\n公民身份号码：1\r\n"
      "签发机关某市公安局\r\n签发日期：20110101\r\n失效日期：20210101");
  EXPECT_EQ(row(0)[6], "");
  EXPECT_EQ(row(0)[7], "");
  EXPECT_EQ(row(0)[8], "20110101");
  EXPECT_EQ(row(0)[9], "20210101");
}

TEST_F(RecordCommands, CancelChangesNothingButDisablesTheButton) {
  prepare_complete_row();
  // A single false answer cancels the confirmation.
  answers_ = {false};
  correct("姓名：李四\r\n");
  EXPECT_EQ(row(0)[1], "张三");
  EXPECT_TRUE(window().disabled(shell::手工修改按钮));
}

TEST_F(RecordCommands, CorrectionWithoutSelectionSaysSoAndDisablesTheButton) {
  prepare_complete_row();
  // Selecting row -1 clears the selection, so the correction has no target.
  window().select_row(shell::超级列表框1, -1);
  correct("姓名：李四\r\n");
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].text, "没有选中要修改的条目啊！");
  // With no row selected the correction only informs, so the message offers a lone OK.
  EXPECT_EQ(asked_[0].buttons, ui::MessageButtons::ok);
  EXPECT_EQ(row(0)[1], "张三");
  EXPECT_TRUE(window().disabled(shell::手工修改按钮));
}

TEST_F(RecordCommands, DeletionAsksEvenWithoutSelectionAndCancelKeepsTheRow) {
  add_front(kFrontLabelled);
  answers_ = {false};
  // Deleting asks first even though a row is selected, and the cancel keeps it.
  shell::delete_selected_records(window());
  EXPECT_EQ(window().row_count(shell::超级列表框1), 1);
  // With no selection it still asks, which is why asked_ ends with two questions.
  window().select_row(shell::超级列表框1, -1);
  shell::delete_selected_records(window());
  EXPECT_EQ(window().row_count(shell::超级列表框1), 1);
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[1].text, "删除后无法恢复，您确认要删除此项么？");
}

// After its selected row is deleted the table selects nothing, so neither a
// correction nor a back side can land on a neighbouring record.
TEST_F(RecordCommands, DeletingTheSelectedRowLeavesNoRowSelected) {
  // Both a middle row and the last row are tried, because they leave different neighbours behind.
  const struct {
    const char* what;
    int deleted;
  } cases[] = {{"the middle row", 1}, {"the last row", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Re-running the fixture's SetUp gives each case a fresh table.
    SetUp();
    for (int i = 0; i < 3; ++i) add_front(kFrontLabelled);
    // The row is selected before the back side arrives, so complete_back fills that row.
    window().select_row(shell::超级列表框1, c.deleted);
    complete_back(kBackLabelled);
    shell::show_selected_record(window());
    ASSERT_FALSE(window().disabled(shell::手工修改按钮));
    shell::delete_selected_records(window());
    ASSERT_EQ(window().row_count(shell::超级列表框1), 2);
    // Nothing may stay selected, neither the following row nor the previous one.
    EXPECT_EQ(window().selected_row(shell::超级列表框1), -1);

    asked_.clear();
    // The result box still holds the deleted row's text, yet with no selection the correction is
    // refused.
    correct(kFrontLabelled + "签发机关：X局\r\n签发日期：1\r\n失效日期：2\r\n");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].text, "没有选中要修改的条目啊！");
    complete_back(kBackLabelled);
    // A back side read after the deletion must not fill the authority column of either surviving
    // row.
    for (int r = 0; r < 2; ++r) EXPECT_EQ(row(r)[7], "") << "row " << r;
  }
}

// A field the recogniser doubted is marked like any other problem until the
// clerk types its value; a field written back unchanged stays marked.
TEST_F(RecordCommands, ADoubtfulFieldIsMarkedUntilTheClerkRetypesIt) {
  // The record is built directly so its per-field probabilities can be set. A name at 0.0 and an
  // address at 0.5 are both treated as doubtful, while this number's check digit is right.
  shell::IdCardRecord read = fields_of(kFrontLabelled);
  read.name = "卢德";
  read.id_number = "110101199001011237";
  read.lowest_probability.name = 0.0;
  read.lowest_probability.address = 0.5;
  shell::add_record_row(window(), read);
  const auto warning = [this](int column) {
    return window().cell_warning(shell::超级列表框1, 0, column);
  };
  const std::string doubtful(shell::kDoubtfulText);
  EXPECT_EQ(warning(1), doubtful);
  EXPECT_EQ(warning(5), doubtful);
  // Column 6, the number, carries no mark, which shows that only the doubted fields are flagged.
  EXPECT_EQ(warning(6), "");
  EXPECT_EQ(window().text(shell::标签_待核对), "1 条记录需要核对");

  // The name is retyped with a different value. The address is written back as it was filed, so
  // its mark should remain.
  correct(
      "姓名：卢嬿德\r\n性别：男\r\n民族：汉\r\n出生：1990年1月1日\r\n住址：某省某市某路1号\r\n"
      "公民身份号码：110101199001011237");
  EXPECT_EQ(row(0)[1], "卢嬿德");
  EXPECT_EQ(warning(1), "");
  EXPECT_EQ(warning(5), doubtful);
}

// Checks follow every filing, correction and deletion; they never change a
// field.
TEST_F(RecordCommands, ChecksMarkCellsAndCountRecordsToCheck) {
  const auto warning = [this](int r, int column) {
    return window().cell_warning(shell::超级列表框1, r, column);
  };
  // Shows "<hidden>" when the count label is not visible, so one comparison covers both its
  // visibility and its text.
  const auto line = [this] {
    return window().visible(shell::标签_待核对) ? window().text(shell::标签_待核对) : "<hidden>";
  };
  EXPECT_EQ(line(), "<hidden>");
  add_front(kFrontLabelled);  // its number ends in 4 where 7 belongs
  EXPECT_EQ(warning(0, 6), "身份证号码校验位不符，按前17位应为7");
  EXPECT_EQ(warning(0, 1), "");
  EXPECT_EQ(row(0)[6], "110101199001011234");
  EXPECT_EQ(line(), "1 条记录需要核对");

  const std::string rest =
      "\r\n民族：汉\r\n出生：1990年1月1日\r\n住址：某省某市某路1号\r\n"
      "公民身份号码：110101199001011237";
  // The number's 17th digit, 3, is odd, so it clashes with 女. The warning appears in both the
  // number column and the sex column.
  correct("姓名：张三\r\n性别：女" + rest);
  EXPECT_EQ(warning(0, 6), "性别与身份证号码不符");
  EXPECT_EQ(warning(0, 2), "性别与身份证号码不符");
  correct("姓名：张三\r\n性别：男" + rest);
  EXPECT_EQ(warning(0, 6), "");
  EXPECT_EQ(warning(0, 2), "");
  // With the check digit and the sex now agreeing, the record needs no checking and the count
  // label hides.
  EXPECT_EQ(line(), "<hidden>");

  add_front(kFrontLabelled);
  // The newly filed row is the selected one, so this correction gives it the same number as row 0.
  // Each row's warning then names the other row's sequence number.
  correct("姓名：张三\r\n性别：男" + rest);
  EXPECT_EQ(warning(0, 6), "身份证号码与序号2的记录重复");
  EXPECT_EQ(warning(1, 6), "身份证号码与序号1的记录重复");
  EXPECT_EQ(line(), "2 条记录需要核对");
  // Deleting the selected duplicate clears row 0's mark, and the count label hides again.
  shell::delete_selected_records(window());
  EXPECT_EQ(warning(0, 6), "");
  EXPECT_EQ(line(), "<hidden>");
}

TEST_F(RecordCommands, DeletingTheLastRowRestartsNumbering) {
  add_front(kFrontLabelled);
  shell::delete_selected_records(window());
  EXPECT_EQ(window().row_count(shell::超级列表框1), 0);
  add_front(kFrontLabelled);
  // Once the table has been emptied, the next row is numbered from 1 again.
  EXPECT_EQ(row(0)[0], "1");
}

TEST_F(RecordCommands, MenuOffersItsItemsInOrderAndEditShowsTheRow) {
  add_front(kFrontLabelled);
  complete_back(kBackLabelled);
  // The box is emptied first, so the check at the end proves it was the menu's edit item that
  // filled it.
  window().set_text(shell::编辑框_识别结果, "");
  std::vector<std::string> offered;
  // Returning 0 picks the first item offered, which is the edit command.
  ui::set_popup_menu_answerer([&](const std::vector<std::string>& items) {
    offered = items;
    return 0;
  });
  shell::open_record_menu(window(), {});
  EXPECT_EQ(offered,
            (Strings{"编辑选中项", "删除选中项", "导出到文本", "导出EXCEL", "批量识别…",
                     "停止批量识别", "导出XLSX", "设置…", "清空表格", "核对…", "从扫描仪扫描…"}));
  // The literals are held in a two-byte encoding here, so ten bytes cover the name label and the
  // name.
  EXPECT_EQ(window().text(shell::编辑框_识别结果).substr(0, 10), "姓名：张三");
  EXPECT_FALSE(window().disabled(shell::手工修改按钮));

  // The batch items reach their actions.
  std::vector<std::string> chosen;
  shell::RecordMenuActions actions;
  actions.start_batch = [&] { chosen.push_back("start"); };
  actions.stop_batch = [&] { chosen.push_back("stop"); };
  // Items 4 and 5 are the start and stop batch entries in the list checked above.
  for (int item : {4, 5}) {
    ui::set_popup_menu_answerer([item](const std::vector<std::string>&) { return item; });
    shell::open_record_menu(window(), actions);
  }
  EXPECT_EQ(chosen, (Strings{"start", "stop"}));
}

// The result box still shows one card while the clerk has selected another
// row: pressing 修改数据 names both records before it writes one over the
// other; the box's own record keeps the plain question.
TEST_F(RecordCommands, CorrectingAnotherRowThanTheBoxShowsNamesBoth) {
  const std::string back = "签发机关：某局\r\n签发日期：20100101\r\n失效日期：20200101";
  const auto file = [&](const std::string& name) {
    add_front("姓名：" + name +
              "\r\n性别：女\r\n民族：汉\r\n出生：1990\r\n住址：某地\r\n"
              "公民身份号码：1\r\n");
    complete_back(back);
  };
  const auto click_correction = [this] {
    // Finds the button by its object name and clicks it as a user would, so the test goes through
    // the window's own click handling.
    auto* button = static_cast<QWidget*>(window().native_handle())
                       ->findChild<QPushButton*>(QString::fromUtf8(u8"手工修改按钮"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  };
  const struct {
    const char* what;
    int shown;     // the row whose record the box shows
    int selected;  // the row selected when 修改数据 is pressed
    bool shown_deleted;
    std::string question;
  } cases[] = {
      {"the box's own record", 0, 0, false, "修改后无法恢复，您确认要修改此项么？"},
      {"another record", 2, 0, false,
       "结果框中是「武宇海」的数据，将覆盖第 1 行「孟琳敏」的记录，修改后无法恢复，确认要修改么？"},
      {"a row without a name", 2, 1, false,
       "结果框中是「武宇海」的数据，将覆盖第 2 行的记录，修改后无法恢复，确认要修改么？"},
      {"a box record without a name", 1, 0, false,
       "结果框中是另一条记录的数据，将覆盖第 1 行「孟琳敏」的记录，修改后无法恢复，确认要修改么？"},
      {"a box record deleted since", 2, 0, true,
       "结果框中是「武宇海」的数据，将覆盖第 1 行「孟琳敏」的记录，修改后无法恢复，确认要修改么？"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    asked_.clear();
    // The second row is filed with an empty name, so the question has to word that row without a
    // name.
    for (const char* name : {"孟琳敏", "", "武宇海"}) file(name);
    window().select_row(shell::超级列表框1, c.shown);
    ASSERT_TRUE(shell::show_selected_record(window()));
    const std::string shown_text = window().text(shell::编辑框_识别结果);
    // Deleting the shown record leaves its text in the box, and the question still names the data
    // by that text.
    if (c.shown_deleted) shell::delete_record_row(window(), *shell::selected_record(window()));
    window().select_row(shell::超级列表框1, c.selected);
    // A snapshot taken before the click proves that cancelling left the row untouched.
    const Strings before = row(c.selected);
    answers_ = {false};
    click_correction();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].text, c.question);
    EXPECT_EQ(row(c.selected), before) << "cancelled";
    EXPECT_TRUE(window().disabled(shell::手工修改按钮));
  }
  // Confirmed, the box's data goes where the clerk said.
  SetUp();
  for (const char* name : {"孟琳敏", "", "武宇海"}) file(name);
  window().select_row(shell::超级列表框1, 2);
  shell::show_selected_record(window());
  window().select_row(shell::超级列表框1, 0);
  click_correction();
  EXPECT_EQ(row(0)[1], "武宇海");
  EXPECT_EQ(row(2)[1], "武宇海");
}

// A message in the result box is no record: 修改数据 goes off with it, so a
// correction can never read a message as the selected row's fields. Work
// that runs by itself leaves a record in the box alone.
TEST_F(RecordCommands, AMessageInTheBoxEndsTheCorrection) {
  prepare_complete_row();
  // While a record is shown, a message that only may be shown is refused and the record stays in
  // the box.
  EXPECT_FALSE(shell::show_message_if_free(window(), "正在批量识别 1/2：a.jpg"));
  EXPECT_EQ(window().text(shell::编辑框_识别结果).substr(0, 10), "姓名：张三");
  EXPECT_EQ(shell::shown_record(window()), shell::selected_record(window()));
  // An unconditional message replaces the record, disables the button and clears shown_record.
  shell::show_message(window(), "软件不支持您拖入的文件类型！");
  EXPECT_TRUE(window().disabled(shell::手工修改按钮));
  EXPECT_EQ(shell::shown_record(window()), std::nullopt);
  // Once no record is in the box, a message that only may be shown is accepted.
  EXPECT_TRUE(shell::show_message_if_free(window(), "正在批量识别 1/2：a.jpg"));
  EXPECT_EQ(window().text(shell::编辑框_识别结果), "正在批量识别 1/2：a.jpg");
}

TEST_F(RecordCommands, EachMenuItemAfterDeleteRunsItsOwnAction) {
  std::vector<std::string> ran;
  shell::RecordMenuActions actions;
  actions.export_text = [&] { ran.push_back("text"); };
  actions.export_csv = [&] { ran.push_back("csv"); };
  actions.start_batch = [&] { ran.push_back("start"); };
  actions.stop_batch = [&] { ran.push_back("stop"); };
  actions.export_xlsx = [&] { ran.push_back("xlsx"); };
  actions.open_settings = [&] { ran.push_back("settings"); };
  actions.open_check_window = [&] { ran.push_back("check"); };
  actions.open_scanner = [&] { ran.push_back("scanner"); };
  // Index 8 is the clear-table entry and -1 dismisses the menu, and neither runs an action here.
  // The remaining items map in menu order onto the eight actions.
  for (int item : {2, 3, 4, 5, 6, 7, 9, 10, -1}) {
    ui::set_popup_menu_answerer([item](const std::vector<std::string>&) { return item; });
    shell::open_record_menu(window(), actions);
  }
  EXPECT_EQ(ran, (Strings{"text", "csv", "start", "stop", "xlsx", "settings", "check", "scanner"}));
}

}  // namespace
