/*
 * Keeps the program's single records model and a table source that follows it, and offers the
 * window the operations that add, complete, correct, delete, clear and guard the records before
 * closing. The model calls the table source's observer methods around each insert, removal, change
 * and reset. The table source updates its per-row ID numbers, number counts and check results,
 * then tells its table listeners. The operations change the model through records() and then call
 * show_record_checks, so the line under the table counts the problems the table source now holds.
 * The model and the table source are function-local statics, and set_up_records_table binds the
 * source to 超级列表框1 and resets the model.
 */
#include "shell/records_table.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/files.h"
#include "shell/control_names.h"
#include "shell/record_checks.h"
#include "shell/result_box.h"

namespace shell {
namespace {

using Problems = std::vector<RecordProblem>;

}  // namespace

// Built on the first call; records_table() observes this same instance, so the table and every
// operation here see one model.
RecordsModel& records() {
  static RecordsModel model;
  return model;
}

namespace {

// The records as the table shows them, with what the checks found. Only the
// record that changed is checked again: records are checked one by one, and
// only an ID number that two records share ties rows together, so the rows
// sharing a number are checked again as a group when it gains or loses one.
class RecordsTable final : public ui::TableSource, public RecordsObserver {
 public:
  // Registers with the model here and unregisters in the destructor, so model callbacks stop
  // before the object is gone; copying is deleted because a copy would not be registered.
  explicit RecordsTable(RecordsModel& model) : model_(model) { model_.add_observer(this); }
  ~RecordsTable() override { model_.remove_observer(this); }
  RecordsTable(const RecordsTable&) = delete;
  RecordsTable& operator=(const RecordsTable&) = delete;

  int row_count() const override { return model_.size(); }
  int column_count() const override { return kRecordColumns; }
  // Column 0 is the sequence number, and column c ≥ 1 reads record_fields()[c - 1], so column 3
  // shows the third field; a row the model lacks or a column out of range gives empty text.
  std::string cell(int row, int column) const override {
    const IdCardRecord* record = model_.at(row);
    if (!record || column < 0 || column >= kRecordColumns) return {};
    if (column == 0) return record->seq_no;
    return record->*record_fields()[static_cast<std::size_t>(column - 1)].member;
  }
  // Only field columns carry warnings, and rows outside problems_ give none; problems_text keeps
  // the row's problems that concern that column's member.
  std::string cell_warning(int row, int column) const override {
    if (row < 0 || row >= static_cast<int>(problems_.size()) || column < 1 ||
        column >= kRecordColumns) {
      return {};
    }
    return problems_text(problems_[static_cast<std::size_t>(row)],
                         record_fields()[static_cast<std::size_t>(column - 1)].member);
  }
  // No cell can be edited until set_corrections has stored a non-empty function, and the
  // sequence-number column never can.
  bool editable(int row, int column) const override {
    return correct_ && column >= 1 && column < kRecordColumns && row >= 0 && row < row_count();
  }
  // The row is turned into the record's RecordId before the correction is called, so the callback
  // names the record rather than a position that may shift.
  void edit_cell(int row, int column, const std::string& text) override {
    const std::optional<RecordId> id = model_.id_at(row);
    if (!editable(row, column) || !id) return;
    correct_(*id, record_fields()[static_cast<std::size_t>(column - 1)].member, text);
  }
  void set_corrections(FieldCorrection correct) { correct_ = std::move(correct); }
  const std::vector<Problems>& problems() const { return problems_; }

  void before_insert(int position) override {
    notify([position](ui::TableListener& l) { l.rows_about_to_be_inserted(position, position); });
  }
  // numbers_ and problems_ gain an entry at the model's position, which keeps all three parallel.
  // The count is raised before recheck, so a record that joins a number is checked with its group:
  // rows 0 and 1 hold N, a new row 2 with N makes counts_[N] 3, recheck returns {0,1,2}, and
  // show_changed reports 0 and 1 because rows_inserted covers 2.
  void inserted(int position) override {
    const std::string& number = model_.at(position)->id_number;
    numbers_.insert(numbers_.begin() + position, number);
    problems_.insert(problems_.begin() + position, Problems());
    ++counts_[number];
    const std::vector<int> group = recheck(position);
    notify([](ui::TableListener& l) { l.rows_inserted(); });
    show_changed(group, position);
  }
  void before_remove(int position) override {
    notify([position](ui::TableListener& l) { l.rows_about_to_be_removed(position, position); });
  }
  void removed(int position) override {
    // Copied, not referenced, because the erase on the next line destroys the element.
    const std::string number = numbers_[static_cast<std::size_t>(position)];
    numbers_.erase(numbers_.begin() + position);
    problems_.erase(problems_.begin() + position);
    // A count that reaches zero stays in the map as 0; later tests only compare it with 0 and 1.
    const int left = --counts_[number];
    notify([](ui::TableListener& l) { l.rows_removed(); });
    // The rows left with the number name one duplicate less, or none.
    if (!number.empty() && left > 0) show_changed(recheck_number(number), -1);
  }
  // before is a copy, because numbers_[position] is overwritten when the number changes. The row
  // is checked with its new number's group, then the rows still holding the old number are checked
  // again so that they drop the duplicate. Passing -1 reports every row of both groups, the
  // changed row included.
  void changed(int position) override {
    const std::string before = numbers_[static_cast<std::size_t>(position)];
    const std::string& after = model_.at(position)->id_number;
    if (before != after) {
      --counts_[before];
      ++counts_[after];
      numbers_[static_cast<std::size_t>(position)] = after;
    }
    show_changed(recheck(position), -1);
    if (before != after && !before.empty() && counts_[before] > 0)
      show_changed(recheck_number(before), -1);
  }
  void before_reset() override {
    notify([](ui::TableListener& l) { l.about_to_reset(); });
  }
  // Every row is checked again, as the rows are not the ones known before.
  void reset() override {
    numbers_.clear();
    counts_.clear();
    // The whole table is checked in one call, which gives one Problems per record in model order,
    // parallel to numbers_.
    const std::vector<IdCardRecord> all = model_.records();
    for (const IdCardRecord& record : all) {
      numbers_.push_back(record.id_number);
      ++counts_[record.id_number];
    }
    problems_ = check_records(all, local_today());
    notify([](ui::TableListener& l) { l.reset(); });
  }

 private:
  // Checks the record at `row`, with the rows that share its number; the
  // rows whose marks it set.
  std::vector<int> recheck(int row) {
    const std::string& number = numbers_[static_cast<std::size_t>(row)];
    // An empty number is never grouped, so records without a number are each checked alone,
    // however many there are.
    if (!number.empty() && counts_[number] > 1) return recheck_number(number);
    problems_[static_cast<std::size_t>(row)] = check_record(*model_.at(row), local_today());
    return {row};
  }
  // The rows carrying `number`, checked together as the whole table would be.
  std::vector<int> recheck_number(const std::string& number) {
    // Scans every row. found[i] belongs to rows[i], because the group is built in row order.
    std::vector<int> rows;
    std::vector<IdCardRecord> group;
    for (int row = 0; row < model_.size(); ++row) {
      if (numbers_[static_cast<std::size_t>(row)] != number) continue;
      rows.push_back(row);
      group.push_back(*model_.at(row));
    }
    const std::vector<Problems> found = check_records(group, local_today());
    for (std::size_t i = 0; i < rows.size(); ++i)
      problems_[static_cast<std::size_t>(rows[i])] = found[i];
    return rows;
  }
  // except skips a row the caller has already announced; -1 matches no row.
  void show_changed(const std::vector<int>& rows, int except) {
    for (const int row : rows) {
      if (row != except) notify([row](ui::TableListener& l) { l.rows_changed(row, row); });
    }
  }

  RecordsModel& model_;
  std::vector<std::string> numbers_;  // each row's ID number when it was last checked
  // One entry per model row, in model order; cell_warning and the free functions below read it.
  std::vector<Problems> problems_;
  std::map<std::string, int> counts_;  // rows per ID number
  // Empty until set_table_corrections; editable() tests it.
  FieldCorrection correct_;
};

// records() is called inside this initializer, so the model finishes construction first and is
// destroyed after the table, whose destructor still finds it alive.
RecordsTable& records_table() {
  static RecordsTable table(records());
  return table;
}

}  // namespace

void set_table_corrections(FieldCorrection correct) {
  records_table().set_corrections(std::move(correct));
}

// Reads the table source's results, so a position outside the table gives empty text.
std::string field_problems(int position, FieldMember field) {
  const std::vector<Problems>& problems = records_table().problems();
  if (position < 0 || position >= static_cast<int>(problems.size())) return {};
  return problems_text(problems[static_cast<std::size_t>(position)], field);
}

// True only for a row in range whose checks found at least one problem.
bool record_needs_checking(int position) {
  const std::vector<Problems>& problems = records_table().problems();
  return position >= 0 && position < static_cast<int>(problems.size()) &&
         !problems[static_cast<std::size_t>(position)].empty();
}

void follow_records_table(ui::TableListener& listener) { records_table().add_listener(&listener); }

void stop_following_records_table(ui::TableListener& listener) {
  records_table().remove_listener(&listener);
}

// Builds the line from every row's problems; the label is hidden whenever that text is empty.
void show_record_checks(ui::Window& window) {
  const std::string line = records_to_check_text(records_table().problems());
  window.set_text(标签_待核对, line);
  window.set_visible(标签_待核对, !line.empty());
}

void set_up_records_table(ui::Window& window) {
  // The column order here, sequence number first and then record_fields() in order, is the order
  // cell() uses.
  std::vector<ui::ListColumn> columns{{std::string(seq_no_column_title()), kSeqNoColumnWidth}};
  for (const RecordField& field : record_fields()) {
    columns.push_back({std::string(field.column_title), field.column_width});
    // The layout's width cuts the 18 characters of a number in most fonts.
    if (field.member == &IdCardRecord::id_number) columns.back().fits = "88888888888888888X";
  }
  window.show_table(超级列表框1, records_table());
  window.set_columns(超级列表框1, columns);
  // The reset runs before_reset and reset on the table source, which rebuilds its numbers, counts
  // and problems from the model.
  records().reset();
  // The line is queued, so that it comes after whatever the command that
  // made the change writes into the result box (a recognition rewrites it
  // after filing, a batch at every picture), and it goes on top, before the
  // first label, where a correction of the shown record does not read it.
  records().on_store_fault([&window, open = window.lifetime()](const std::string& fault) {
    const std::string line =
        fault.empty() ? "表格中的记录已重新保存到磁盘。" : store_fault_line(fault);
    ui::post_to_ui_thread([&window, open, line] {
      if (open.lock()) put_note_on_top(window, line);
    });
  });
  show_record_checks(window);
}

void restore_records(ui::Window& window, std::unique_ptr<RecordsStore> store,
                     std::vector<StoredRecord> restored) {
  records().attach_store(std::move(store), std::move(restored));
  show_record_checks(window);
}

// Counts the restored records flagged unexported: 5 restored with 2 flagged gives a line naming 5
// and 2.
std::string restored_records_line(const std::vector<StoredRecord>& restored) {
  if (restored.empty()) return {};
  const auto unexported = std::count_if(restored.begin(), restored.end(),
                                        [](const StoredRecord& r) { return r.unexported; });
  return "已恢复上次的 " + std::to_string(restored.size()) + " 条记录（其中 " +
         std::to_string(unexported) + " 条未导出）。";
}

std::string store_fault_line(const std::string& reason) {
  return "记录无法保存到磁盘：" + reason + "。表格中的记录仍在，请尽快导出。";
}

RecordId add_record_row(ui::Window& window, const IdCardRecord& front,
                        std::vector<RecordPicture> pictures) {
  // Starts from an empty record and copies only the front side, so any back-side values in front
  // are dropped.
  IdCardRecord record;
  copy_side(record, front, CardSide::front);
  const RecordId id = records().add(record, std::move(pictures));
  // The new row is selected by its record's position after the add.
  window.select_row(超级列表框1, records().position_of(id));
  show_record_checks(window);
  return id;
}

RecordId append_record_row(ui::Window& window, const IdCardRecord& record,
                           std::vector<RecordPicture> pictures) {
  const RecordId id = records().add(record, std::move(pictures));
  show_record_checks(window);
  return id;
}

// Walks from the last row to the first and returns the first record with every back-side field
// empty: with four rows where row 3 has a back and row 2 has none, row 2's id. It returns nullopt
// for an empty table or when every record has a back.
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

bool complete_record_row(ui::Window& window, RecordId id, const IdCardRecord& back,
                         std::vector<RecordPicture> pictures) {
  // update returns false when id is gone, and the label is refreshed only when something changed.
  const bool found = records().update(
      id, [&back](IdCardRecord& record) { copy_side(record, back, CardSide::back); },
      std::move(pictures));
  if (found) show_record_checks(window);
  return found;
}

bool flag_missing_back(ui::Window& window, RecordId id) {
  const bool found =
      records().update(id, [](IdCardRecord& record) { record.no_back_in_batch = true; });
  if (found) show_record_checks(window);
  return found;
}

std::optional<RecordId> selected_record(const ui::Window& window) {
  return records().id_at(window.selected_row(超级列表框1));
}

bool show_selected_record(ui::Window& window) {
  const std::optional<RecordId> id = selected_record(window);
  if (!id) return false;
  const IdCardRecord& record = *records().find(*id);
  // The correction button is enabled on the same test format_record_text uses to show back lines:
  // a non-empty issuing authority.
  show_record_text(window, *id, format_record_text(record), !record.issuing_authority.empty());
  return true;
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

bool correct_record_row(ui::Window& window, RecordId id, const IdCardRecord& values,
                        FieldSelection which) {
  // With FieldSelection::front, the back-side fields keep their present values.
  const bool found = records().update(id, [&](IdCardRecord& record) {
    for (const RecordField& field : record_fields())
      if (which == FieldSelection::all || field.side == CardSide::front)
        record.*field.member = values.*field.member;
  });
  if (found) show_record_checks(window);
  return found;
}

bool delete_record_row(ui::Window& window, RecordId id) {
  if (!records().remove(id)) return false;
  show_record_checks(window);
  return true;
}

void clear_records_table(ui::Window& window) {
  // An empty table asks nothing.
  if (records().size() == 0) return;
  std::string question =
      "确定要清空表格么？表格中的 " + std::to_string(records().size()) + " 条记录";
  if (const int unexported = records().unexported_count(); unexported > 0)
    question += "（其中 " + std::to_string(unexported) + " 条未导出）";
  question += "和它们的图片将从表格和磁盘上删除，无法恢复。";
  // Cancelling the box leaves every record in place.
  if (!ui::message_box(question, ui::MessageButtons::ok_cancel)) return;
  records().clear();
  show_record_checks(window);
}

bool has_unexported_rows() { return records().has_unexported(); }

void mark_records_exported() { records().mark_all_exported(); }

namespace {

// Holds the export used by the close question; it stays empty until set_export_before_closing.
std::function<bool()>& export_before_closing() {
  static std::function<bool()> export_records;
  return export_records;
}

}  // namespace

void set_export_before_closing(std::function<bool()> export_records) {
  export_before_closing() = std::move(export_records);
}

bool may_discard_records() {
  // One key press must not lose a day's work.
  if (!has_unexported_rows()) return true;
  const std::string count = std::to_string(records().unexported_count());
  // Records kept on disk come back at the next start; the clerk is offered
  // that only when it is true.
  std::vector<std::string> choices;
  std::string question;
  // The 保留 choice is offered only when catch_up_store returns true.
  if (records().catch_up_store()) {
    question = "表格中有 " + count +
               " 条记录还没有导出。\r\n"
               "保留：记录留在本机，下次启动时仍在表格中。\r\n"
               "导出：先导出为EXCEL文件，再退出。\r\n"
               "丢弃：从表格和本机删除这些记录，无法恢复。";
    choices.push_back("保留");
  } else {
    question = "表格中有 " + count +
               " 条记录还没有导出，而且无法保存到磁盘，退出后将全部丢失。\r\n"
               "导出：先导出为EXCEL文件，再退出。\r\n"
               "丢弃：不导出，直接退出。";
  }
  choices.push_back("导出");
  choices.push_back("丢弃");
  const int chosen = ui::choice_box(question, choices);
  // A negative result means the box was dismissed; the program stays open.
  if (chosen < 0) return false;
  // The choice is matched by its text, because the index of 导出 and 丢弃 shifts when 保留 is absent.
  const std::string& choice = choices[static_cast<std::size_t>(chosen)];
  if (choice == "保留") return true;
  // Closing follows an export only when a function has been set and it returns true.
  if (choice == "导出") return export_before_closing() && export_before_closing()();
  // What remains is 丢弃: the unexported records are removed and the program may end.
  records().remove_unexported();
  return true;
}

}  // namespace shell
