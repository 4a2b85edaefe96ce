/*
 * Builds and runs the settings window. open_settings_window keeps one window in a shared pointer,
 * fills it from the run's chosen values and wires its buttons. typed_values reads the boxes back
 * into ProgramSettings, which test_connection and accept both check with settings_problem before
 * using them. The connection test fetches a token on a background thread and writes its verdict
 * through a weak pointer, so a window closed or replaced meanwhile gets nothing. accept validates,
 * saves the file, puts the values in effect and closes; Cancel only closes.
 */
#include "settings/settings_window.h"

#include <memory>

#include "notices/secondary_window.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "recognition/access_token.h"
#include "settings/program_settings.h"
#include "settings/run_settings.h"

namespace settings {
namespace {

using namespace settings_window;

// Shared with the connection test's thread, which may end after the window.
std::shared_ptr<ui::Window>& the_settings_window() {
  // Empty until the window is first opened, and replaced each time a closed window is opened
  // again.
  static std::shared_ptr<ui::Window> window;
  return window;
}

// The folder as typed, as a path (the window shows program text); a folder
// typed with a trailing slash is the same folder.
std::string typed_folder(const ui::Window& window) {
  std::string folder = platform::gb18030_to_utf8(window.text(编辑框_导出文件夹));
  // Trailing spaces are cut, then trailing slashes: "/media/usb/ " gives "/media/usb". A lone "/"
  // stays "/" because the loop keeps one character.
  const std::size_t end = folder.find_last_not_of(' ');
  folder.erase(end == std::string::npos ? 0 : end + 1);
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  return folder;
}

ProgramSettings typed_values(const ui::Window& window) {
  // Only the export folder is converted from the window's encoding; the other fields are taken as
  // the window gives them.
  return {without_trailing_slashes(window.text(编辑框_识别服务地址)),
          window.text(编辑框_APIKey),
          window.text(编辑框_SecretKey),
          window.text(编辑框_公告页地址),
          typed_folder(window),
          window.checked(选择框_大图缩小)};
}

void show_values(ui::Window& window, const ProgramSettings& values) {
  window.set_text(编辑框_识别服务地址, values.ocr_base_url);
  window.set_text(编辑框_APIKey, values.api_key);
  window.set_text(编辑框_SecretKey, values.secret_key);
  window.set_text(编辑框_公告页地址, values.notice_url);
  // The folder is stored as a file-system path and shown as program text, the reverse of
  // typed_folder.
  window.set_text(编辑框_导出文件夹, platform::utf8_to_gb18030(values.export_folder));
  window.set_checked(选择框_大图缩小, values.downscale_large_pictures);
}

void choose_export_folder(ui::Window& window) {
  const std::string typed = typed_folder(window);
  // With nothing typed, the dialog opens on the folder exports go to now. An empty result, as when
  // the dialog is cancelled, leaves the box as it was.
  const std::string chosen =
      ui::choose_folder("选择导出文件夹", typed.empty() ? export_folder_in_effect() : typed);
  if (!chosen.empty()) window.set_text(编辑框_导出文件夹, platform::utf8_to_gb18030(chosen));
}

std::string connection_verdict(const recognition::TokenAnswer& answer) {
  // A token means success, whatever else the answer holds. No answer at all is reported before any
  // error text.
  if (!answer.token.empty()) return "连接成功，已取得访问令牌。";
  if (!answer.answered) return "连接失败：无法连接识别服务。";
  if (!answer.error.empty()) return "连接失败：" + answer.error;
  return "连接失败：识别服务没有给出访问令牌。";
}

// The request runs off the UI thread; its verdict is written only if the
// window it was asked from is still there.
void test_connection(const std::shared_ptr<ui::Window>& shared) {
  ui::Window& window = *shared;
  const ProgramSettings values = typed_values(window);
  // Values that would fail to save are not sent: the problem goes into the result label and no
  // request is made.
  if (const auto problem = settings_problem(values)) {
    window.set_text(标签_测试结果, *problem);
    return;
  }
  // Disabled so a second test cannot start while one runs. Only the completion re-enables it,
  // together with its verdict.
  window.set_disabled(按钮_测试连接, true);
  window.set_text(标签_测试结果, "正在连接……");
  std::weak_ptr<ui::Window> weak = shared;
  // The typed values are copied into the task, so editing the boxes during the test does not
  // change what is tried.
  const recognition::OcrServiceAccess service{values.ocr_base_url, values.api_key,
                                              values.secret_key};
  platform::run_in_background(
      [service] { return connection_verdict(recognition::request_access_token(service)); },
      [weak](const std::string& verdict) {
        // The window may have been closed and reopened by now. A new window is a different object,
        // so the old verdict is dropped.
        if (const auto window = weak.lock()) {
          window->set_text(标签_测试结果, verdict);
          window->set_disabled(按钮_测试连接, false);
        }
      });
}

void accept(ui::Window& window) {
  const ProgramSettings values = typed_values(window);
  if (const auto problem = settings_problem(values)) {
    ui::message_box(*problem, ui::MessageButtons::ok);
    return;
  }
  // Said now rather than at the end of a day's work, when an export fails.
  if (!values.export_folder.empty() && !(platform::is_folder(values.export_folder) &&
                                         platform::folder_is_writable(values.export_folder))) {
    ui::message_box(
        "导出文件夹不存在或不能写入：" + platform::utf8_to_gb18030(values.export_folder),
        ui::MessageButtons::ok);
    return;
  }
  const std::string& path = run_settings().path;
  // Saved before being put in effect: when saving fails, nothing changes and the window stays open
  // for another try.
  if (!save_settings(path, values)) {
    ui::message_box("设置保存失败，请检查设置文件夹是否可写：" + platform::utf8_to_gb18030(path),
                    ui::MessageButtons::ok);
    return;
  }
  // Applied only after a successful save, so the running values match the file.
  change_chosen_settings(values);
  window.close();
}

}  // namespace

ui::WindowLayout settings_window_layout() {
  using ui::add_control;
  using ui::ControlKind;
  // Controls sit in rows 32 pixels apart. The folder box is cut to 240 wide so the choose button
  // fits at 364 beside it, ending at 428 like the other boxes.
  ui::WindowLayout layout = notices::secondary_window_layout(SettingsWindow, "设置", 448, 364);
  add_control(layout, 标签_识别服务地址, ControlKind::label, 12, 16, 104, 24, "识别服务地址：");
  add_control(layout, 编辑框_识别服务地址, ControlKind::edit_box, 120, 16, 308, 24);
  add_control(layout, 标签_APIKey, ControlKind::label, 12, 48, 104, 24, "API Key：");
  add_control(layout, 编辑框_APIKey, ControlKind::edit_box, 120, 48, 308, 24);
  add_control(layout, 标签_SecretKey, ControlKind::label, 12, 80, 104, 24, "Secret Key：");
  add_control(layout, 编辑框_SecretKey, ControlKind::edit_box, 120, 80, 308, 24).password = true;
  add_control(layout, 标签_公告页地址, ControlKind::label, 12, 112, 104, 24, "公告页地址：");
  add_control(layout, 编辑框_公告页地址, ControlKind::edit_box, 120, 112, 308, 24);
  add_control(layout, 标签_导出文件夹, ControlKind::label, 12, 144, 104, 24, "导出文件夹：");
  add_control(layout, 编辑框_导出文件夹, ControlKind::edit_box, 120, 144, 240, 24);
  add_control(layout, 按钮_选择导出文件夹, ControlKind::push_button, 364, 144, 64, 24, "选择…");
  add_control(layout, 选择框_大图缩小, ControlKind::check_box, 120, 176, 308, 24,
              "大于400KB的图片缩小后识别");
  // Hidden unless open_settings_window finds a command-line address for this run.
  add_control(layout, 标签_命令行地址, ControlKind::label, 12, 208, 416, 24).visible = false;
  add_control(layout, 按钮_测试连接, ControlKind::push_button, 12, 240, 96, 28, "测试连接");
  add_control(layout, 标签_测试结果, ControlKind::label, 116, 240, 312, 28);
  add_control(layout, 按钮_确定, ControlKind::push_button, 236, 288, 92, 28, "确定");
  add_control(layout, 按钮_取消, ControlKind::push_button, 336, 288, 92, 28, "取消");
  return layout;
}

ui::Window& open_settings_window(ui::Window& main_window) {
  auto& shared = the_settings_window();
  // Only a visible window is reused. A closed one is replaced by a fresh window filled from the
  // current values.
  if (shared && shared->is_visible()) {
    shared->show();
    return *shared;
  }
  shared = std::make_shared<ui::Window>(settings_window_layout(), main_window);
  ui::Window& window = *shared;
  // Shows the chosen values, not those in effect. The command-line address never enters the box,
  // so OK does not save it unless the clerk types it.
  show_values(window, run_settings().chosen);
  if (const auto& address = run_settings().service_override) {
    window.set_text(标签_命令行地址, "本次运行按命令行使用识别服务：" + *address);
    window.set_visible(标签_命令行地址, true);
  }
  std::weak_ptr<ui::Window> weak = shared;
  // The handler captures a weak pointer and locks it back into the shared one, which
  // test_connection needs in order to hand its own weak pointer to the background task.
  window.on_clicked(按钮_测试连接, [weak] {
    if (const auto window = weak.lock()) test_connection(window);
  });
  window.on_clicked(按钮_选择导出文件夹, [&window] { choose_export_folder(window); });
  window.on_clicked(按钮_确定, [&window] { accept(window); });
  window.on_clicked(按钮_取消, [&window] { window.close(); });
  window.show_centred();
  return window;
}

}  // namespace settings
