#pragma once

// Corrections of one field at a time, typed into the records table (F2) or
// the check window. As in a spreadsheet, a correction is saved at once and
// asks nothing: the clerk sees the card beside the value, and Ctrl+Z undoes
// the last corrections, newest first. Each correction names its record by
// id, so that undoing it after rows were added or deleted still lands on
// that record, or on none.

#include <optional>
#include <string>

#include "platform/ui.h"
#include "shell/record_checks.h"
#include "shell/record_fields.h"
#include "shell/records_model.h"

namespace shell {

class RecordCorrections {
 public:
  // `main_window` shows the records table and outlives this.
  explicit RecordCorrections(ui::Window& main_window);

  // Writes `text` into the record's field and marks the record unexported.
  // False when the record is gone or already holds the text.
  bool correct(RecordId id, FieldMember field, const std::string& text);
  // Undoes the newest correction not undone yet (redo: makes the newest
  // undone one again). A correction whose field has been changed otherwise
  // since, or whose record is gone, is passed over untouched. False when
  // there was none.
  bool undo();
  bool redo();

 private:
  // A field's text with the figure it was read with (none once typed).
  struct Value {
    std::string text;
    std::optional<double> figure;
  };
  void rewrite(RecordId id, const RecordField& field, const std::string& from, const Value& to);
  ui::Window& main_window_;
  ui::UndoStack stack_;
};

}  // namespace shell
