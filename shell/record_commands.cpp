#include "shell/record_commands.h"

#include "shell/control_names.h"
#include "shell/records_table.h"
#include "text/marker_text.h"

namespace shell {
namespace {

std::string without_line_breaks(const std::string& value) {
  return text::replace_pairs(value, {{"\r\n", ""}});
}

}  // namespace

IdCardRecord read_corrected_fields(const std::string& edited, bool& with_back) {
  with_back = text::count_occurrences(edited, "签发机关") != 0;
  const auto& fields = record_fields();
  std::size_t last = 0;
  while (last + 1 < fields.size() && (with_back || fields[last + 1].side == CardSide::front))
    ++last;
  IdCardRecord values;
  for (std::size_t i = 0; i <= last; ++i) {
    const RecordField& field = fields[i];
    const std::string value =
        i == last ? text::text_after_last(edited, field.correction_start)
                  : text::text_between(edited, field.correction_start, fields[i + 1].label);
    values.*field.member = without_line_breaks(value);
  }
  return values;
}

void open_record_menu(ui::Window& window, const RecordMenuActions& exports) {
  switch (ui::popup_menu({编辑选中项, 删除选中项, 导出到文本, 导出EXCEL, 批量识别, 停止批量识别,
                          导出XLSX, 设置, 清空表格, 从扫描仪扫描})) {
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
      if (exports.start_batch) exports.start_batch();
      break;
    case 5:
      if (exports.stop_batch) exports.stop_batch();
      break;
    case 6:
      if (exports.export_xlsx) exports.export_xlsx();
      break;
    case 7:
      if (exports.open_settings) exports.open_settings();
      break;
    case 8:
      clear_records_table(window);
      break;
    case 9:
      if (exports.open_scanner) exports.open_scanner();
      break;
    default:
      break;
  }
}

void correct_selected_record(ui::Window& window) {
  // The record and the edited text as they are when the button is pressed.
  const std::optional<RecordId> id = selected_record(window);
  const std::string edited = window.text(编辑框_识别结果);
  if (!id) {
    ui::message_box("没有选中要修改的条目啊！", ui::MessageButtons::ok);
  } else if (ui::message_box("修改后无法恢复，您确认要修改此项么？",
                             ui::MessageButtons::ok_cancel)) {
    bool with_back = false;
    const IdCardRecord values = read_corrected_fields(edited, with_back);
    correct_record_row(window, *id, values,
                       with_back ? FieldSelection::all : FieldSelection::front);
  }
  window.set_disabled(手工修改按钮, true);
}

void delete_selected_record(ui::Window& window) {
  const std::optional<RecordId> id = selected_record(window);
  if (!ui::message_box("删除后无法恢复，您确认要删除此项么？", ui::MessageButtons::ok_cancel)) {
    return;
  }
  if (id) delete_record_row(window, *id);
}

}  // namespace shell
