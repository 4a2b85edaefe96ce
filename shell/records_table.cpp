#include "shell/records_table.h"

#include <atomic>

#include "shell/control_names.h"
#include "text/marker_text.h"

namespace shell {
namespace {

std::atomic<bool> g_records_changed{false};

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
}

int add_record_row(ui::Window& window, ResultTextLayout layout) {
  const int row = window.add_row(超级列表框1);
  window.set_cell(超级列表框1, row, 0, std::to_string(row + 1));
  fill_columns(window, row, kFrontCuts, layout);
  window.select_row(超级列表框1, row);
  mark_records_changed();
  return row;
}

void complete_record_row(ui::Window& window, ResultTextLayout layout) {
  const int row = window.selected_row(超级列表框1);
  if (row < 0) return;
  fill_columns(window, row, kBackCuts, layout);
  mark_records_changed();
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

bool records_changed_since_export() { return g_records_changed.load(); }
void mark_records_changed() { g_records_changed.store(true); }
void mark_records_exported() { g_records_changed.store(false); }

}  // namespace shell
