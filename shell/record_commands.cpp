#include "shell/record_commands.h"

#include "shell/control_names.h"
#include "shell/records_table.h"
#include "text/marker_text.h"

namespace shell {
namespace {

std::string without_line_breaks(const std::string& value) {
  return text::replace_pairs(value, {{"\r\n", ""}});
}

// Cuts one column from the result box as it stands now and writes it at once.
void correct_between(ui::Window& window, int row, int column, const char* start, const char* end) {
  const std::string source = window.text(编辑框_识别结果);
  window.set_cell(超级列表框1, row, column,
                  without_line_breaks(text::text_between(source, start, end)));
}

void correct_after_last(ui::Window& window, int row, int column, const char* marker) {
  const std::string source = window.text(编辑框_识别结果);
  window.set_cell(超级列表框1, row, column,
                  without_line_breaks(text::text_after_last(source, marker)));
}

void correct_columns(ui::Window& window, int row) {
  correct_between(window, row, 1, "姓名：", "性别：");
  correct_between(window, row, 2, "性别：", "民族：");
  correct_between(window, row, 3, "民族：", "出生：");
  correct_between(window, row, 4, "出生：", "住址：");
  correct_between(window, row, 5, "住址：", "公民身份号码：");
  if (text::count_occurrences(window.text(编辑框_识别结果), "签发机关") == 0) {
    correct_after_last(window, row, 6, "号码：");
  } else {
    correct_between(window, row, 6, "号码：", "签发机关：");
    correct_between(window, row, 7, "签发机关：", "签发日期：");
    correct_between(window, row, 8, "签发日期：", "失效日期：");
    correct_after_last(window, row, 9, "失效日期：");
  }
  mark_row_unexported(row);
}

}  // namespace

void open_record_menu(ui::Window& window, const RecordMenuActions& exports) {
  switch (ui::popup_menu({编辑选中项, 删除选中项, 导出到文本, 导出EXCEL, 导出XLSX, 设置})) {
    case 0:
      show_selected_record(window);
      break;
    case 1:
      delete_selected_record(window);
      break;
    case 2:
      if (exports.export_text) exports.export_text();
      break;
    case 3:
      if (exports.export_csv) exports.export_csv();
      break;
    case 4:
      if (exports.export_xlsx) exports.export_xlsx();
      break;
    case 5:
      if (exports.open_settings) exports.open_settings();
      break;
    default:
      break;
  }
}

void correct_selected_record(ui::Window& window) {
  const int row = window.selected_row(超级列表框1);
  if (row < 0) {
    ui::message_box("没有选中要修改的条目啊！", ui::MessageButtons::ok);
  } else if (ui::message_box("修改后无法恢复，您确认要修改此项么？",
                             ui::MessageButtons::ok_cancel)) {
    correct_columns(window, row);
  }
  window.set_disabled(手工修改按钮, true);
}

void delete_selected_record(ui::Window& window) {
  if (!ui::message_box("删除后无法恢复，您确认要删除此项么？", ui::MessageButtons::ok_cancel)) {
    return;
  }
  const int row = window.selected_row(超级列表框1);
  if (row >= 0) delete_record_row(window, row);
}

}  // namespace shell
