#pragma once

// The records table 超级列表框1: it shows the program's records model, one
// row per record in the model's order, front side first, back side second.
// The table follows the model by itself (a view over it); the operations
// here change the model, on the UI thread, and keep the line under the table.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "shell/record_checks.h"
#include "shell/record_fields.h"
#include "shell/records_model.h"
#include "shell/records_store.h"

namespace shell {

// The program's records: one model, shown by MainWindow's table.
RecordsModel& records();

inline constexpr int kRecordColumns = 1 + kRecordFieldCount;

// Sets the table's column titles and widths and starts with no records and
// no store.
void set_up_records_table(ui::Window& window);

// Backs the records by `store` and shows `restored`, what it held. From now
// on every record is written to the store before its row shows; a write that
// fails puts a line in the result box, and the table goes on in memory.
void restore_records(ui::Window& window, std::unique_ptr<RecordsStore> store,
                     std::vector<StoredRecord> restored);

// "已恢复上次的 N 条记录（其中 M 条未导出）。", empty when nothing came back.
std::string restored_records_line(const std::vector<StoredRecord>& restored);

// Front side: a new record with the front fields of `front`, shown as a new
// last row, which becomes the selected row. `pictures` are kept with it.
RecordId add_record_row(ui::Window& window, const IdCardRecord& front,
                        std::vector<RecordPicture> pictures = {});

// A batch's record: a new last row with every field of `record`, leaving the
// selection where the clerk put it.
RecordId append_record_row(ui::Window& window, const IdCardRecord& record,
                           std::vector<RecordPicture> pictures = {});

// The last record whose back side has not been read, which a batch's back
// side completes.
std::optional<RecordId> latest_record_without_back();

// Back side: writes the back fields of `back` into the record `id`,
// overwriting earlier back-side values. False when the record is gone.
bool complete_record_row(ui::Window& window, RecordId id, const IdCardRecord& back,
                         std::vector<RecordPicture> pictures = {});

// A batch read backs but none for this front: the record is flagged as
// missing its back. False when the record is gone.
bool flag_missing_back(ui::Window& window, RecordId id);

// Shows the number of records to check under the table (hidden when none).
// Each record is checked as it is filed or changed, and each concerned cell
// shows in a warning colour with the problems as its tooltip. Run whenever a
// record is filed, corrected or deleted.
void show_record_checks(ui::Window& window);

// Corrections the clerk types into the table's cells (F2) go to `correct`;
// no cell is editable while none is set.
using FieldCorrection = std::function<void(RecordId, FieldMember, const std::string&)>;
void set_table_corrections(FieldCorrection correct);

// What the checks say of one field of the record at `position`: the texts of
// its problems, one a line; empty when none.
std::string field_problems(int position, FieldMember field);
// Whether the checks found anything on the record at `position`.
bool record_needs_checking(int position);

// `listener` is told of every change the records table shows, its marks
// included (a record whose number another one now shares), until it stops.
void follow_records_table(ui::TableListener& listener);
void stop_following_records_table(ui::TableListener& listener);

// The record shown in the selected row, if a row is selected.
std::optional<RecordId> selected_record(const ui::Window& window);

// Shows the selected row as labelled lines; enables the correction button
// when the row has back-side data. False, and the box untouched, when no row
// is selected.
bool show_selected_record(ui::Window& window);

std::string format_record_text(const IdCardRecord& record);

// Replaces the record's fields with `values` for the fields `which` names
// (the front ones, or all nine). False when the record is gone.
enum class FieldSelection { front, all };
bool correct_record_row(ui::Window& window, RecordId id, const IdCardRecord& values,
                        FieldSelection which);

// Deletes the record and its row. False when it is gone already.
bool delete_record_row(ui::Window& window, RecordId id);

// 清空表格: asks once, then removes every record, with its pictures, from the
// table and the store.
void clear_records_table(ui::Window& window);

// A record is unexported from when it is added or changed until the next
// successful export; the question before closing depends on it.
bool has_unexported_rows();
void mark_records_exported();

// The line the result box shows when records cannot be written to disk.
std::string store_fault_line(const std::string& reason);

// Asked before anything that ends the program closes, when records are not
// exported: the clerk keeps them for the next start (when they are on disk),
// exports them, or discards them. True when the program may end.
bool may_discard_records();

// How the close question exports: the program's spreadsheet export, into
// MainWindow's export folder; true when the file was written.
void set_export_before_closing(std::function<bool()> export_records);

}  // namespace shell
