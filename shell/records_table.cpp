#include "shell/records_table.h"

#include <chrono>

#include "platform/files.h"
#include "shell/control_names.h"
#include "shell/record_checks.h"
#include "text/marker_text.h"

namespace shell {
namespace {

void show_record_in_row(ui::Window& window, int row, const IdCardRecord& record) {
  window.set_cell(超级列表框1, row, 0, record.seq_no);
  int column = 1;
  for (const RecordField& field : record_fields())
    window.set_cell(超级列表框1, row, column++, record.*field.member);
}

std::string without_line_breaks(const std::string& value, bool drop_dots) {
  if (drop_dots) return text::replace_pairs(value, {{"\r\n", ""}, {".", ""}});
  return text::replace_pairs(value, {{"\r\n", ""}});
}

}  // namespace

void show_record_checks(ui::Window& window) {
  const std::vector<IdCardRecord> all = records().records();
  const auto problems = check_records(all, local_today());
  for (std::size_t row = 0; row < all.size(); ++row) {
    int column = 1;
    for (const RecordField& field : record_fields()) {
      window.set_cell_warning(超级列表框1, static_cast<int>(row), column++,
                              problems_text(problems[row], field.member));
    }
  }
  const std::string line = records_to_check_text(problems);
  window.set_text(标签_待核对, line);
  window.set_visible(标签_待核对, !line.empty());
}

RecordsModel& records() {
  static RecordsModel model;
  return model;
}

void set_up_records_table(ui::Window& window) {
  std::vector<ui::ListColumn> columns{{std::string(seq_no_column_title()), kSeqNoColumnWidth}};
  for (const RecordField& field : record_fields())
    columns.push_back({std::string(field.column_title), field.column_width});
  window.set_columns(超级列表框1, columns);
  while (window.row_count(超级列表框1) > 0) window.delete_row(超级列表框1, 0);
  records().clear();
  show_record_checks(window);
}

RecordId add_record_row(ui::Window& window, const IdCardRecord& front) {
  IdCardRecord record;
  for (const RecordField& field : record_fields())
    if (field.side == CardSide::front) record.*field.member = front.*field.member;
  const RecordId id = records().add(record);
  const int row = window.add_row(超级列表框1);
  show_record_in_row(window, row, *records().find(id));
  window.select_row(超级列表框1, row);
  show_record_checks(window);
  return id;
}

RecordId append_record_row(ui::Window& window, const IdCardRecord& record) {
  const RecordId id = records().add(record);
  const int row = window.add_row(超级列表框1);
  show_record_in_row(window, row, *records().find(id));
  show_record_checks(window);
  return id;
}

std::optional<RecordId> latest_record_without_back() {
  for (int position = records().size() - 1; position >= 0; --position) {
    const RecordId id = *records().id_at(position);
    const IdCardRecord& record = *records().find(id);
    bool has_back = false;
    for (const RecordField& field : record_fields())
      if (field.side == CardSide::back && !(record.*field.member).empty()) has_back = true;
    if (!has_back) return id;
  }
  return std::nullopt;
}

bool complete_record_row(ui::Window& window, RecordId id, const IdCardRecord& back) {
  const bool found = records().update(id, [&back](IdCardRecord& record) {
    for (const RecordField& field : record_fields())
      if (field.side == CardSide::back) record.*field.member = back.*field.member;
  });
  if (found) {
    show_record_in_row(window, records().position_of(id), *records().find(id));
    show_record_checks(window);
  }
  return found;
}

std::optional<RecordId> selected_record(const ui::Window& window) {
  return records().id_at(window.selected_row(超级列表框1));
}

void show_selected_record(ui::Window& window) {
  const std::optional<RecordId> id = selected_record(window);
  if (!id) return;
  const IdCardRecord& record = *records().find(*id);
  window.set_text(编辑框_识别结果, format_record_text(record));
  if (!record.issuing_authority.empty()) window.set_disabled(手工修改按钮, false);
}

std::string format_record_text(const IdCardRecord& record) {
  std::string text;
  for (const RecordField& field : record_fields()) {
    // The back lines only once the back side has been read.
    if (field.side == CardSide::back && record.issuing_authority.empty()) break;
    if (!text.empty()) text += "\r\n";
    text.append(field.label).append(record.*field.member);
  }
  return text;
}

IdCardRecord cut_printed_fields(const std::string& lines, CardSide side) {
  IdCardRecord record;
  for (const RecordField& field : record_fields()) {
    if (field.side != side) continue;
    const std::string value =
        field.printed_end.empty()
            ? text::text_after_last(lines, field.printed_start)
            : text::text_between(lines, field.printed_start, field.printed_end);
    record.*field.member = without_line_breaks(value, field.printed_drop_dots);
  }
  return record;
}

bool correct_record_row(ui::Window& window, RecordId id, const IdCardRecord& values,
                        FieldSelection which) {
  const bool found = records().update(id, [&](IdCardRecord& record) {
    for (const RecordField& field : record_fields())
      if (which == FieldSelection::all || field.side == CardSide::front)
        record.*field.member = values.*field.member;
  });
  if (found) {
    show_record_in_row(window, records().position_of(id), *records().find(id));
    show_record_checks(window);
  }
  return found;
}

bool delete_record_row(ui::Window& window, RecordId id) {
  const int row = records().position_of(id);
  if (row < 0) return false;
  records().remove(id);
  window.delete_row(超级列表框1, row);
  show_record_checks(window);
  return true;
}

bool has_unexported_rows() { return records().has_unexported(); }

void mark_records_exported() { records().mark_all_exported(); }

bool may_discard_records() {
  // One key press must not lose a day's work.
  if (!has_unexported_rows()) return true;
  return ui::message_box("表格中还有未导出的数据，关闭后将全部丢失，确定要退出么？",
                         ui::MessageButtons::ok_cancel);
}

}  // namespace shell
