#include "shell/record_corrections.h"

#include <algorithm>

#include "shell/records_table.h"

namespace shell {

RecordCorrections::RecordCorrections(ui::Window& main_window) : main_window_(main_window) {}

bool RecordCorrections::correct(RecordId id, FieldMember member, const std::string& text) {
  const IdCardRecord* record = records().find(id);
  const auto& fields = record_fields();
  const auto field = std::find_if(fields.begin(), fields.end(),
                                  [member](const RecordField& f) { return f.member == member; });
  if (!record || field == fields.end() || record->*member == text) return false;
  // Undone, the value comes back with the figure it was read with, and with
  // it any doubt the figure raised.
  const Value before{record->*member, lowest_probability(*record, *field)};
  const Value typed{text, std::nullopt};
  rewrite(id, *field, before.text, typed);
  stack_.push([this, id, field, before, typed] { rewrite(id, *field, typed.text, before); },
              [this, id, field, before, typed] { rewrite(id, *field, before.text, typed); });
  return true;
}

bool RecordCorrections::undo() { return stack_.undo(); }

bool RecordCorrections::redo() { return stack_.redo(); }

// Only a field that still holds what the correction left (or found) is
// rewritten: a later recognition or correction of it is never overwritten.
void RecordCorrections::rewrite(RecordId id, const RecordField& field, const std::string& from,
                                const Value& to) {
  const IdCardRecord* record = records().find(id);
  if (!record || record->*field.member != from) return;
  records().update(id, [&field, &to](IdCardRecord& changed) {
    changed.*field.member = to.text;
    changed.lowest_probability.*field.lowest_probability = to.figure;
  });
  show_record_checks(main_window_);
}

}  // namespace shell
