/*
 * Remembers which record, in which window, the result box last showed as labelled text, and uses
 * the disabled state of 手工修改按钮 as the mark that the box is free to overwrite. show_message forgets
 * the record and disables the button. show_record_text stores the id with the window's lifetime
 * handle and enables the button only for a correctable record. shown_record answers only for the
 * same window while its lifetime handle has not expired.
 */
#include "shell/result_box.h"

#include <memory>

#include "shell/control_names.h"

namespace shell {
namespace {

// The record shown and the window showing it: a window made later at the
// same address shows nothing of an earlier one's records. UI thread only.
struct ShownRecord {
  const ui::Window* window = nullptr;
  std::weak_ptr<const void> window_open;
  RecordId id{};
};

std::optional<ShownRecord>& shown() {
  static std::optional<ShownRecord> record;
  return record;
}

}  // namespace

void show_message(ui::Window& window, const std::string& text) {
  shown().reset();
  window.set_disabled(手工修改按钮, true);
  window.set_text(编辑框_识别结果, text);
}

void append_to_message(ui::Window& window, const std::string& text) {
  window.append_text(编辑框_识别结果, text);
}

bool result_box_free(const ui::Window& window) { return window.disabled(手工修改按钮); }

bool show_message_if_free(ui::Window& window, const std::string& text) {
  if (!result_box_free(window)) return false;
  show_message(window, text);
  return true;
}

void put_note_on_top(ui::Window& window, const std::string& note) {
  const std::string held = window.text(编辑框_识别结果);
  // The starts_with test keeps a note that is already on top from stacking up when it is posted
  // again.
  if (!held.starts_with(note)) window.set_text(编辑框_识别结果, note + "\r\n" + held);
}

void show_record_text(ui::Window& window, RecordId id, const std::string& text, bool correctable) {
  shown() = ShownRecord{&window, window.lifetime(), id};
  window.set_text(编辑框_识别结果, text);
  if (correctable) window.set_disabled(手工修改按钮, false);
}

std::optional<RecordId> shown_record(const ui::Window& window) {
  const std::optional<ShownRecord>& record = shown();
  if (!record || record->window != &window || record->window_open.expired()) return std::nullopt;
  return record->id;
}

void end_correction(ui::Window& window) { window.set_disabled(手工修改按钮, true); }

}  // namespace shell
