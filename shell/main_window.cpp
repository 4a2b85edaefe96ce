#include "shell/main_window.h"

#include "shell/control_names.h"
#include "shell/main_window_layout.h"
#include "shell/record_commands.h"
#include "shell/records_table.h"

namespace shell {

std::string g_access_token;

MainWindowController::MainWindowController(MainWindowActions actions)
    : actions_(std::move(actions)), window_(std::make_unique<ui::Window>(main_window_layout())) {
  set_up_records_table(*window_);
  route_events();
}

MainWindowController::~MainWindowController() = default;

void MainWindowController::start() {
  ui::Window& window = *window_;
  window.on_files_dropped([this](const std::vector<std::string>& paths) {
    if (actions_.accept_dropped_files) actions_.accept_dropped_files(*window_, paths);
  });
  g_access_token =
      actions_.fetch_access_token ? actions_.fetch_access_token(window) : std::string();
  if (actions_.show_notice_page) actions_.show_notice_page(window);
  window.show_centred();
}

void MainWindowController::route_events() {
  ui::Window& window = *window_;
  // Each side button clears the other explicitly as well as through its group,
  // so that exactly one side is ever chosen.
  window.on_clicked(个人头像单选框, [this] {
    if (window_->checked(个人头像单选框)) window_->set_checked(国徽单选框, false);
  });
  window.on_clicked(国徽单选框, [this] {
    if (window_->checked(国徽单选框)) window_->set_checked(个人头像单选框, false);
  });
  window.on_clicked(手工修改按钮, [this] { correct_selected_record(*window_); });
  auto capture = [this] {
    if (actions_.capture_and_recognise) actions_.capture_and_recognise(*window_);
  };
  window.on_clicked(按钮_截图, capture);
  // F3 while the window is active does what the capture button does, as the
  // hidden label 快捷截图 F3 has always promised; a disabled button refuses it.
  window.on_key(ui::key_f3, [this, capture] {
    if (!window_->disabled(按钮_截图)) capture();
  });
  window.on_clicked(关于软件, [this] {
    if (actions_.open_about) actions_.open_about(*window_);
  });
  window.on_right_click(超级列表框1, [this] {
    RecordMenuActions exports;
    exports.export_text = [this] { export_records_text(*window_, export_place()); };
    exports.export_csv = [this] { export_records_csv(*window_, export_place()); };
    exports.start_batch = [this] {
      if (actions_.start_batch) actions_.start_batch(*window_);
    };
    exports.stop_batch = [this] {
      if (actions_.stop_batch) actions_.stop_batch();
    };
    open_record_menu(*window_, exports);
  });
  window.on_paste([this] {
    if (actions_.paste) actions_.paste(*window_);
  });
  window.on_close_request([] { return may_discard_records(); });
  window.on_destroyed([] { ui::quit(0); });
}

ExportPlace MainWindowController::export_place() const {
  if (actions_.export_place) return actions_.export_place();
  return ExportPlace{platform::run_directory(), platform::local_now()};
}

}  // namespace shell
