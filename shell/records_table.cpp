#include "shell/records_table.h"

#include <mutex>
#include <vector>

#include "shell/control_names.h"
#include "text/marker_text.h"

namespace shell {
namespace {

// One mark per row, in row order. Recognition threads add and complete rows,
// so the marks have a lock; a row and its mark are added and deleted together
// on the UI thread, so that no deletion can come between them.
struct RowMarks {
  std::mutex mutex;
  std::vector<bool> unexported;
};

RowMarks& row_marks() {
  static RowMarks marks;
  return marks;
}

struct ColumnCut {
  int column;
  const char* labelled_start;
  const char* labelled_end;  // nullptr: the text after the last start marker
  const char* lines_start;
  const char* lines_end;
  bool lines_drop_dots;
};

// Which captions surround each value. A null end marker means "the text after
// the last start marker".
constexpr ColumnCut kFrontCuts[] = {
    {1, "姓名：", "性别：", "姓名", "性别", false},
    {2, "性别：", "民族：", "性别", "民族", false},
    {3, "民族：", "出生：", "民族", "出生", false},
    {4, "出生：", "住址：", "出生", "住址", false},
    {5, "住址：", "公民身份号码：", "住址", "公民身份", false},
    {6, "号码：", nullptr, "号码", nullptr, false},
};

constexpr ColumnCut kBackCuts[] = {
    {7, "签发机关：", "\r\n", "签发机关", "\r\n", false},
    {8, "签发日期：", "\r\n", "有效期限", "-", true},
    {9, "失效日期：", "\r\n", "-", nullptr, true},
};

std::string cut_value(const std::string& source, const ColumnCut& cut, ResultTextLayout layout) {
  const bool labelled = layout == ResultTextLayout::labelled;
  const char* start = labelled ? cut.labelled_start : cut.lines_start;
  const char* end = labelled ? cut.labelled_end : cut.lines_end;
  const std::string value =
      end ? text::text_between(source, start, end) : text::text_after_last(source, start);
  if (!labelled && cut.lines_drop_dots)
    return text::replace_pairs(value, {{"\r\n", ""}, {".", ""}});
  return text::replace_pairs(value, {{"\r\n", ""}});
}

// Each cut reads the result box anew: the user may edit it while a job runs.
template <std::size_t N>
void fill_columns(ui::Window& window, int row, const ColumnCut (&cuts)[N],
                  ResultTextLayout layout) {
  for (const ColumnCut& cut : cuts) {
    const std::string value = cut_value(window.text(编辑框_识别结果), cut, layout);
    window.set_cell(超级列表框1, row, cut.column, value);
  }
}

}  // namespace

void set_up_records_table(ui::Window& window) {
  window.set_columns(超级列表框1, {{"序号", 50},
                                   {"姓名", 60},
                                   {"性别", 50},
                                   {"民族", 50},
                                   {"出生日期", 80},
                                   {"住址", 150},
                                   {"身份证号码", 100},
                                   {"签发机关", 70},
                                   {"签发日期", 70},
                                   {"失效日期", 70}});
  std::lock_guard lock(row_marks().mutex);
  row_marks().unexported.clear();
}

int add_record_row(ui::Window& window, ResultTextLayout layout) {
  int row = 0;
  ui::run_on_ui_thread([&] {
    row = window.add_row(超级列表框1);
    RowMarks& marks = row_marks();
    std::lock_guard lock(marks.mutex);
    // New rows are appended; rows put in by other means carry no mark.
    marks.unexported.resize(static_cast<std::size_t>(row));
    marks.unexported.push_back(true);
  });
  window.set_cell(超级列表框1, row, 0, std::to_string(row + 1));
  fill_columns(window, row, kFrontCuts, layout);
  // Again once filled: an export between the row's appearing and its last
  // cell has not written the whole row.
  mark_row_unexported(row);
  window.select_row(超级列表框1, row);
  return row;
}

void complete_record_row(ui::Window& window, ResultTextLayout layout) {
  const int row = window.selected_row(超级列表框1);
  if (row < 0) return;
  fill_columns(window, row, kBackCuts, layout);
  mark_row_unexported(row);
}

void show_selected_record(ui::Window& window) {
  const int row = window.selected_row(超级列表框1);
  if (row < 0) return;
  const IdCardRecord record = read_record(window, row);
  window.set_text(编辑框_识别结果, format_record_text(record));
  if (!record.issuing_authority.empty()) window.set_disabled(手工修改按钮, false);
}

std::string format_record_text(const IdCardRecord& record) {
  std::string text = "姓名：" + record.name + "\r\n" + "性别：" + record.sex + "\r\n" + "民族：" +
                     record.ethnicity + "\r\n" + "出生：" + record.birth_date + "\r\n" + "住址：" +
                     record.address + "\r\n" + "公民身份号码：" + record.id_number;
  if (!record.issuing_authority.empty()) {
    text += "\r\n签发机关：" + record.issuing_authority + "\r\n签发日期：" + record.issue_date +
            "\r\n失效日期：" + record.expiry_date;
  }
  return text;
}

IdCardRecord read_record(const ui::Window& window, int row) {
  auto cell = [&](int column) { return window.cell(超级列表框1, row, column); };
  return IdCardRecord{cell(0), cell(1), cell(2), cell(3), cell(4),
                      cell(5), cell(6), cell(7), cell(8), cell(9)};
}

void delete_record_row(ui::Window& window, int row) {
  ui::run_on_ui_thread([&] {
    window.delete_row(超级列表框1, row);
    RowMarks& marks = row_marks();
    std::lock_guard lock(marks.mutex);
    if (row >= 0 && static_cast<std::size_t>(row) < marks.unexported.size())
      marks.unexported.erase(marks.unexported.begin() + row);
  });
}

bool has_unexported_rows() {
  RowMarks& marks = row_marks();
  std::lock_guard lock(marks.mutex);
  for (const bool unexported : marks.unexported)
    if (unexported) return true;
  return false;
}

void mark_row_unexported(int row) {
  if (row < 0) return;
  RowMarks& marks = row_marks();
  std::lock_guard lock(marks.mutex);
  if (static_cast<std::size_t>(row) >= marks.unexported.size())
    marks.unexported.resize(static_cast<std::size_t>(row) + 1);
  marks.unexported[static_cast<std::size_t>(row)] = true;
}

void mark_records_exported() {
  RowMarks& marks = row_marks();
  std::lock_guard lock(marks.mutex);
  marks.unexported.assign(marks.unexported.size(), false);
}

bool may_discard_records() {
  // One key press must not lose a day's work.
  if (!has_unexported_rows()) return true;
  return ui::message_box("表格中还有未导出的数据，关闭后将全部丢失，确定要退出么？",
                         ui::MessageButtons::ok_cancel);
}

}  // namespace shell
