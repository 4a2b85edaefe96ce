#include "shell/record_commands.h"

#include "shell/control_names.h"
#include "shell/records_table.h"
#include "shell/result_box.h"
#include "text/marker_text.h"

namespace shell {
namespace {

std::string without_line_breaks(const std::string& value) {
  return text::replace_pairs(value, {{"\r\n", ""}});
}

// Who the box's data belongs to: the shown record's name, or the name in the
// edited text when that record has been deleted since.
std::string box_owner(RecordId shown, const std::string& edited) {
  const IdCardRecord* record = records().find(shown);
  bool with_back = false;
  const std::string name = record ? record->name : read_corrected_fields(edited, with_back).name;
  return name.empty() ? "另一条记录" : "「" + name + "」";
}

// The question before a correction. The box may still show another record
// than the selected row's (the clerk selected a row after a recognition):
// then it names both, so that one person's data is never written over
// another's unannounced.
std::string correction_question(const ui::Window& window, RecordId target,
                                const std::string& edited) {
  const std::optional<RecordId> shown = shown_record(window);
  if (!shown || *shown == target) return "修改后无法恢复，您确认要修改此项么？";
  const std::string& name = records().find(target)->name;
  return "结果框中是" + box_owner(*shown, edited) + "的数据，将覆盖第 " +
         std::to_string(records().position_of(target) + 1) + " 行" +
         (name.empty() ? "" : "「" + name + "」") + "的记录，修改后无法恢复，确认要修改么？";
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
  ui::popup_menu(std::vector<ui::MenuItem>{
      {编辑选中项, [&window] { show_selected_record(window); }},
      {删除选中项, [&window] { delete_selected_records(window); }},
      {导出到文本, exports.export_text},
      {导出EXCEL, exports.export_csv},
      {批量识别, exports.start_batch},
      {停止批量识别, exports.stop_batch},
      {导出XLSX, exports.export_xlsx},
      {设置, exports.open_settings},
      {清空表格, [&window] { clear_records_table(window); }},
      {核对, exports.open_check_window},
      {从扫描仪扫描, exports.open_scanner},
  });
}

void correct_selected_record(ui::Window& window) {
  // The record and the edited text as they are when the button is pressed.
  const std::optional<RecordId> id = selected_record(window);
  const std::string edited = window.text(编辑框_识别结果);
  if (!id) {
    ui::message_box("没有选中要修改的条目啊！", ui::MessageButtons::ok);
  } else if (ui::message_box(correction_question(window, *id, edited),
                             ui::MessageButtons::ok_cancel)) {
    bool with_back = false;
    const IdCardRecord values = read_corrected_fields(edited, with_back);
    correct_record_row(window, *id, values,
                       with_back ? FieldSelection::all : FieldSelection::front);
  }
  end_correction(window);
}

void delete_selected_records(ui::Window& window) {
  std::vector<RecordId> ids;
  for (const int row : window.selected_rows(超级列表框1))
    if (const std::optional<RecordId> id = records().id_at(row)) ids.push_back(*id);
  const std::string question = ids.size() > 1 ? "删除后无法恢复，您确认要删除选中的 " +
                                                    std::to_string(ids.size()) + " 条记录么？"
                                              : "删除后无法恢复，您确认要删除此项么？";
  if (!ui::message_box(question, ui::MessageButtons::ok_cancel)) return;
  for (const RecordId id : ids) delete_record_row(window, id);
}

}  // namespace shell
