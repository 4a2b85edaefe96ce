/*
 * Exercises the records table of a fresh ShellTest window through the shell's record commands.
 * Rows come either from labelled recognition text via the fixture's add_front and complete_back,
 * or from built records via append_record_row, correct_record_row and delete_record_row. Each test
 * then reads back some of these: cells, the selected row, the result text box, the
 * manual-correction button, per-cell warnings, repaint signals or column widths.
 */
#include "shell/records_table.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QTableView>
#include <QWidget>

#include <chrono>

#include "platform/files.h"
#include "shell/record_checks.h"
#include "shell/record_commands.h"
#include "tests/shell/shell_fixture.h"

namespace {

using shell_test::kBackLabelled;
using shell_test::kFrontLabelled;
using Strings = std::vector<std::string>;

// An empty subclass, so the tests get ShellTest's per-test window under the RecordsTable name.
class RecordsTable : public shell_test::ShellTest {};

TEST_F(RecordsTable, LabelledSidesFillOneRowAndShowNineLines) {
  add_front(kFrontLabelled);
  // The new front row is selected, which is how complete_back finds the row to fill.
  EXPECT_EQ(window().selected_row(shell::超级列表框1), 0);
  complete_back(kBackLabelled);
  // A row has ten cells: the sequence text, then the nine fields in the same order as the result
  // lines below.
  EXPECT_EQ(row(0), (Strings{"1", "张三", "男", "汉", "1990年1月1日", "某省某市某路1号",
                             "110101199001011234", "某市公安局", "20100101", "20200101"}));
  shell::show_selected_record(window());
  // The text has one labelled line per field, joined with CRLF and with no break after the last.
  EXPECT_EQ(window().text(shell::编辑框_识别结果),
            "姓名：张三\r\n性别：男\r\n民族：汉\r\n出生：1990年1月1日\r\n住址：某省某市某路1号\r\n"
            "公民身份号码：110101199001011234\r\n签发机关：某市公安局\r\n签发日期：20100101\r\n"
            "失效日期：20200101");
  EXPECT_FALSE(window().disabled(shell::手工修改按钮));
}

TEST_F(RecordsTable, FrontOnlyRowShowsSixLinesAndLeavesTheButton) {
  add_front(kFrontLabelled);
  shell::show_selected_record(window());
  EXPECT_EQ(window().text(shell::编辑框_识别结果),
            "姓名：张三\r\n性别：男\r\n民族：汉\r\n出生：1990年1月1日\r\n住址：某省某市某路1号\r\n"
            "公民身份号码：110101199001011234");
  EXPECT_TRUE(window().disabled(shell::手工修改按钮));
}

// The three rows get "1", "2" and "3". Deleting row 1 leaves two rows, so the next row is third in
// the table and gets "3" again; it also becomes the selected row.
TEST_F(RecordsTable, NumbersAreNeverReusedDownwardsAfterDeletion) {
  add_front(kFrontLabelled);
  add_front(kFrontLabelled);
  add_front(kFrontLabelled);
  window().select_row(shell::超级列表框1, 1);
  shell::delete_selected_records(window());
  add_front(kFrontLabelled);
  EXPECT_EQ(window().row_count(shell::超级列表框1), 3);
  EXPECT_EQ(row(0)[0], "1");
  EXPECT_EQ(row(1)[0], "3");
  EXPECT_EQ(row(2)[0], "3");
  EXPECT_EQ(window().selected_row(shell::超级列表框1), 2);
}

TEST_F(RecordsTable, BackSideCompletesTheSelectedOlderRow) {
  add_front(kFrontLabelled);
  add_front(kFrontLabelled);
  // Selecting the older row first makes the back side land there, in column 7, leaving the newer
  // row's issuing authority empty.
  window().select_row(shell::超级列表框1, 0);
  complete_back(kBackLabelled);
  EXPECT_EQ(row(0)[7], "某市公安局");
  EXPECT_EQ(row(1)[7], "");
}

TEST_F(RecordsTable, MissingCaptionsGiveEmptyColumns) {
  // Text with none of the expected captions gives a row holding only its sequence text.
  add_front("什么也没有识别到\r\n");
  EXPECT_EQ(row(0), (Strings{"1", "", "", "", "", "", "", "", "", ""}));
}

// Each change re-checks only the rows it concerns; whatever the order of
// filings, corrections and deletions, every cell's mark must still be what
// checking the whole table at once finds.
TEST_F(RecordsTable, MarksAfterEachChangeAreThoseOfTheWholeTable) {
  // check_records takes a reference date, so the whole-table check gets today's local date built
  // from platform::local_now.
  const platform::LocalDateTime now = platform::local_now();
  const std::chrono::year_month_day today = std::chrono::year{now.year} /
                                            std::chrono::month{static_cast<unsigned>(now.month)} /
                                            std::chrono::day{static_cast<unsigned>(now.day)};
  // Re-checks all records at once and compares each field's warning cell with that field's
  // problems text. Field columns start at 1 because column 0 holds the sequence text.
  const auto expect_whole_table_marks = [&](const std::string& step) {
    const auto problems = shell::check_records(shell::records().records(), today);
    for (int r = 0; r < shell::records().size(); ++r) {
      int column = 1;
      for (const shell::RecordField& field : shell::record_fields()) {
        EXPECT_EQ(window().cell_warning(shell::超级列表框1, r, column++),
                  shell::problems_text(problems[static_cast<std::size_t>(r)], field.member))
            << step << ", row " << r << ", " << field.column_title;
      }
    }
  };
  // Records differ only in id_number, so what changes between steps comes from the number.
  const auto number = [](const std::string& id_number) {
    shell::IdCardRecord record;
    record.name = "张三";
    record.sex = "男";
    record.id_number = id_number;
    return record;
  };
  const std::string a = "110101199001011237";
  const std::string b = "11010119900101123X";
  // Three rows share a and a fourth has none. Then second and third move to b one at a time, first
  // and second are deleted, and third loses its number.
  const shell::RecordId first = shell::append_record_row(window(), number(a));
  const shell::RecordId second = shell::append_record_row(window(), number(a));
  const shell::RecordId third = shell::append_record_row(window(), number(a));
  shell::append_record_row(window(), number(""));
  expect_whole_table_marks("three rows share a number");
  shell::correct_record_row(window(), second, number(b), shell::FieldSelection::front);
  expect_whole_table_marks("one of them changed its number");
  shell::correct_record_row(window(), third, number(b), shell::FieldSelection::front);
  expect_whole_table_marks("another one joined it");
  shell::delete_record_row(window(), first);
  expect_whole_table_marks("the first row deleted");
  shell::delete_record_row(window(), second);
  expect_whole_table_marks("a shared number left alone");
  shell::correct_record_row(window(), third, number(""), shell::FieldSelection::front);
  expect_whole_table_marks("a number taken away");
}

// A correction repaints its own row only, and a duplicate number its rows.
TEST_F(RecordsTable, AChangeRepaintsTheRowsItConcerns) {
  // The table view is found by object name under the window's native QWidget.
  auto* view = static_cast<QWidget*>(window().native_handle())
                   ->findChild<QTableView*>(QString::fromUtf8(u8"超级列表框1"));
  ASSERT_NE(view, nullptr);
  shell::IdCardRecord record;
  record.id_number = "110101199001011237";
  shell::append_record_row(window(), record);
  const shell::RecordId middle = shell::append_record_row(window(), shell::IdCardRecord{});
  shell::append_record_row(window(), shell::IdCardRecord{});
  QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);
  // Expands each dataChanged signal from its top-left row to its bottom-right row, empties the spy
  // for the next step and returns the rows sorted.
  const auto changed_rows = [&changed] {
    std::vector<int> rows;
    for (const QList<QVariant>& signal : changed) {
      const auto first = signal[0].value<QModelIndex>().row();
      const auto last = signal[1].value<QModelIndex>().row();
      for (int r = first; r <= last; ++r) rows.push_back(r);
    }
    changed.clear();
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  shell::IdCardRecord named;
  named.name = "李四";
  shell::correct_record_row(window(), middle, named, shell::FieldSelection::front);
  EXPECT_EQ(changed_rows(), std::vector<int>{1});
  EXPECT_EQ(row(1)[1], "李四");
  // Giving the middle row the id number row 0 already holds makes them duplicates, so both rows
  // repaint.
  shell::correct_record_row(window(), middle, record, shell::FieldSelection::front);
  EXPECT_EQ(changed_rows(), (std::vector<int>{0, 1}));
}

// The clerk's column widths stay when the model changes all its rows at
// once (cleared, or restored from disk).
TEST_F(RecordsTable, ColumnWidthsOutlastATableChangedAtOnce) {
  add_front(kFrontLabelled);
  std::vector<int> widths = window().column_widths(shell::超级列表框1);
  ASSERT_EQ(widths.size(), static_cast<std::size_t>(shell::kRecordColumns));
  // Columns 1 and 6 are given widths by hand. Clearing the model and adding a row afterwards must
  // both leave them as set.
  widths[1] = 211;
  widths[6] = 233;
  window().set_column_widths(shell::超级列表框1, widths);
  shell::records().clear();
  EXPECT_EQ(window().row_count(shell::超级列表框1), 0);
  EXPECT_EQ(window().column_widths(shell::超级列表框1), widths);
  add_front(kFrontLabelled);
  EXPECT_EQ(window().column_widths(shell::超级列表框1), widths);
}

}  // namespace
