#include "shell/record_corrections.h"

#include "shell/records_table.h"

namespace shell {

RecordCorrections::RecordCorrections(ui::Window& main_window) : main_window_(main_window) {}

bool RecordCorrections::correct(RecordId id, FieldMember field, const std::string& text) {
  const IdCardRecord* record = records().find(id);
  if (!record || record->*field == text) return false;
  const std::string before = record->*field;
  rewrite(id, field, before, text);
  stack_.push([this, id, field, before, text] { rewrite(id, field, text, before); },
              [this, id, field, before, text] { rewrite(id, field, before, text); });
  return true;
}

bool RecordCorrections::undo() { return stack_.undo(); }

bool RecordCorrections::redo() { return stack_.redo(); }

// Only a field that still holds what the correction left (or found) is
// rewritten: a later recognition or correction of it is never overwritten.
void RecordCorrections::rewrite(RecordId id, FieldMember field, const std::string& from,
                                const std::string& to) {
  const IdCardRecord* record = records().find(id);
  if (!record || record->*field != from) return;
  records().update(id, [field, &to](IdCardRecord& changed) { changed.*field = to; });
  show_record_checks(main_window_);
}

}  // namespace shell
