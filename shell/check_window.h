#pragma once

// The check window 核对记录: one record's card(s) large, with every field's
// box, beside its nine values and what the checks say of each. The clerk
// types a correction in place (Enter saves it and goes on to the next
// field), moves with Tab and Shift+Tab, goes on to the next record that
// needs checking with PageDown, and undoes with Ctrl+Z. It follows the
// records as they change: a correction, an undo, a record filed or deleted
// meanwhile.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui.h"
#include "shell/record_corrections.h"
#include "shell/records_model.h"

namespace shell {

inline const std::string CheckWindowName = "CheckWindow";
inline const std::string 图片框_头像面 = "图片框_头像面";
inline const std::string 图片框_国徽面 = "图片框_国徽面";
inline const std::string 标签_核对记录 = "标签_核对记录";
inline const std::string 列表_核对 = "列表_核对";
inline const std::string 标签_核对状态 = "标签_核对状态";
inline const std::string 标签_核对原因 = "标签_核对原因";
inline const std::string 标签_核对说明 = "标签_核对说明";

// The form's columns: the field, its value (the one the clerk edits), and
// what the checks found.
inline constexpr int kCheckValueColumn = 1;

ui::WindowLayout check_window_layout();

class CheckForm;

class CheckWindow {
 public:
  // A window of `main_window`'s; corrections go through `corrections`. Both
  // outlive it.
  CheckWindow(ui::Window& main_window, RecordCorrections& corrections);
  ~CheckWindow();
  CheckWindow(const CheckWindow&) = delete;
  CheckWindow& operator=(const CheckWindow&) = delete;

  // Shows the record on its first field, selects its row in the records
  // table and brings the window up.
  void show_record(RecordId id);
  // PageDown: the next record below this one that the checks flag, from the
  // top again after the last; false, with a line saying so, when no other
  // record is flagged.
  bool show_next_to_check();
  RecordId record() const;
  ui::Window& window() { return *window_; }

 private:
  void route_events();
  void show_pictures();
  void show_current_field();
  void show_reasons();
  void show_heading();
  ui::Window& main_window_;
  RecordCorrections& corrections_;
  std::unique_ptr<CheckForm> form_;  // the window shows it: made before, ended after
  std::unique_ptr<ui::Window> window_;
  std::optional<RecordPicture> front_;
  std::optional<RecordPicture> back_;
};

}  // namespace shell
