#include "shell/main_window.h"

#include <chrono>
#include <future>
#include <optional>

#include "platform/thread.h"
#include "shell/control_names.h"
#include "shell/main_window_layout.h"
#include "shell/record_commands.h"
#include "shell/record_pictures.h"
#include "shell/records_table.h"
#include "shell/result_box.h"

namespace shell {

MainWindowController::MainWindowController(MainWindowActions actions)
    : actions_(std::move(actions)),
      window_(std::make_unique<ui::Window>(main_window_layout())),
      corrections_(*window_) {
  set_up_records_table(*window_);
  // A table left by an earlier window edits nothing once that one is gone.
  set_table_corrections(
      [this, open = window_->lifetime()](RecordId id, FieldMember field, const std::string& text) {
        if (open.lock()) corrections_.correct(id, field, text);
      });
  route_events();
}

MainWindowController::~MainWindowController() = default;

void MainWindowController::start(const std::vector<std::string>& opened_files) {
  ui::Window& window = *window_;
  window.on_files_dropped([this](const std::vector<std::string>& paths) { accept_files(paths); });
  if (actions_.access_token.before) actions_.access_token.before(window);
  show_as_remembered();
  opened_files_ = opened_files;
  run_startup_steps();
}

// The network waits run in the background: the service is made ready and the
// token fetched, then the notice page, which comes from the same service.
// Each result is shown on the UI thread in that order while the window can be
// moved and closed; a result that comes after the window has closed is
// dropped. The jobs get copies of all they use.
void MainWindowController::run_startup_steps() {
  if (!actions_.prepare_service && !actions_.access_token.fetch && !actions_.notice_page.fetch) {
    accept_opened_files();
    return;
  }
  const std::weak_ptr<const void> open = window_->lifetime();
  // The page waits on the UI thread for the token's lines, whichever came
  // back first.
  struct Shown {
    bool token = false;
    std::optional<std::string> waiting_page;
  };
  auto shown = std::make_shared<Shown>();
  auto token_step_ended = std::make_shared<std::promise<void>>();
  const std::shared_future<void> token_step_done = token_step_ended->get_future().share();
  platform::run_in_background(
      [prepare = actions_.prepare_service, fetch = actions_.access_token.fetch, token_step_ended] {
        if (prepare) prepare();
        const std::optional<std::string> token =
            fetch ? std::optional<std::string>(fetch()) : std::nullopt;
        token_step_ended->set_value();
        return token;
      },
      [this, shown](const std::optional<std::string>& token) {
        if (token) show_token_outcome(*token);
        accept_opened_files();
        shown->token = true;
        if (shown->waiting_page) show_notice_page(*shown->waiting_page);
      },
      open);
  if (!actions_.notice_page.fetch) return;
  platform::run_in_background(
      [fetch = actions_.notice_page.fetch, token_step_done] {
        // The page comes from the service the first step made ready.
        while (token_step_done.wait_for(std::chrono::milliseconds(50)) !=
               std::future_status::ready) {
          if (platform::background_work_cancelled()) return std::string();
        }
        return fetch();
      },
      [this, shown](const std::string& page) {
        if (shown->token) {
          show_notice_page(page);
        } else {
          shown->waiting_page = page;
        }
      },
      open);
}

void MainWindowController::show_notice_page(const std::string& page) {
  if (actions_.notice_page.show) actions_.notice_page.show(*window_, page);
}

void MainWindowController::show_token_outcome(const std::string& token) {
  if (actions_.access_token.show) actions_.access_token.show(*window_, token);
  if (!actions_.startup_note.empty()) append_to_message(*window_, actions_.startup_note + "\r\n");
}

// The choices, the column widths and the place the last run left; whatever
// was not kept (a first run, a value out of reach) stays as the layout has it.
void MainWindowController::show_as_remembered() {
  ui::Window& window = *window_;
  const WindowMemory memory = actions_.recall_window ? actions_.recall_window() : WindowMemory{};
  if (memory.precise) {
    window.set_checked(高精识别单选框, *memory.precise);
    window.set_checked(普通识别单选框, !*memory.precise);
  }
  if (memory.front_side) {
    window.set_checked(个人头像单选框, *memory.front_side);
    window.set_checked(国徽单选框, !*memory.front_side);
  }
  if (memory.column_widths.size() == window.column_widths(超级列表框1).size())
    window.set_column_widths(超级列表框1, memory.column_widths);
  // Kept at every choice, so that a run that ends without closing (a crash,
  // a logout) still leaves them; the widths and the place at the close.
  for (const std::string& choice : {高精识别单选框, 普通识别单选框, 个人头像单选框, 国徽单选框})
    window.on_clicked(choice, [this] { remember_window(); });
  window.on_destroyed([this] { remember_window(); });
  if (memory.x && memory.y) {
    window.show_at(*memory.x, *memory.y);
  } else {
    window.show_centred();
  }
}

WindowMemory MainWindowController::window_memory() const {
  const ui::Window& window = *window_;
  WindowMemory memory;
  memory.precise = window.checked(高精识别单选框);
  if (window.checked(个人头像单选框) || window.checked(国徽单选框))
    memory.front_side = window.checked(个人头像单选框);
  memory.column_widths = window.column_widths(超级列表框1);
  memory.x = window.x();
  memory.y = window.y();
  return memory;
}

void MainWindowController::remember_window() const {
  if (actions_.remember_window) actions_.remember_window(window_memory());
}

void MainWindowController::accept_opened_files() {
  if (opened_files_.empty()) return;
  const std::vector<std::string> files = std::move(opened_files_);
  opened_files_.clear();
  accept_files(files);
}

void MainWindowController::accept_files(const std::vector<std::string>& paths) {
  if (actions_.accept_dropped_files) actions_.accept_dropped_files(*window_, paths);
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
  // hidden label 快捷截图 F3 promises; a disabled button refuses it.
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
    exports.export_xlsx = [this] { export_records_xlsx(*window_, export_place()); };
    exports.open_settings = [this] {
      if (actions_.open_settings) actions_.open_settings(*window_);
    };
    exports.open_scanner = [this] { open_scanner(); };
    exports.open_check_window = [this] { open_check_window(); };
    open_record_menu(*window_, exports);
  });
  window.on_selection_changed(超级列表框1, [this] { show_selected_picture(*window_); });
  window.on_double_click(超级列表框1, [this](int row) { open_check_window(row); });
  window.on_key(超级列表框1, ui::key_delete, [this] { delete_selected_records(*window_); });
  // A text box keeps these keys for its own text.
  window.on_shortcut("Ctrl+Z", [this] { corrections_.undo(); });
  window.on_shortcut("Ctrl+Shift+Z", [this] { corrections_.redo(); });
  window.on_shortcut(SCAN_SHORTCUT, [this] { open_scanner(); });
  window.on_paste([this] {
    if (actions_.paste) actions_.paste(*window_);
  });
  set_export_before_closing([this, open = window_->lifetime()] {
    return open.lock() && !export_records_csv(*window_, export_place()).empty();
  });
  window.on_close_request([] { return may_discard_records(); });
  window.on_destroyed([] { ui::quit(0); });
}

CheckWindow* MainWindowController::open_check_window(int row) {
  if (row < 0) row = window_->current_cell(超级列表框1).first;
  std::optional<RecordId> id = records().id_at(row);
  if (!id) id = records().id_at(0);
  if (!id) {
    ui::message_box("表格中还没有可以核对的记录。", ui::MessageButtons::ok);
    return nullptr;
  }
  if (!check_window_ || !check_window_->window().is_visible())
    check_window_ = std::make_unique<CheckWindow>(*window_, corrections_);
  check_window_->show_record(*id);
  return check_window_.get();
}

void MainWindowController::open_scanner() {
  if (actions_.open_scanner) actions_.open_scanner(*window_);
}

ExportPlace MainWindowController::export_place() const {
  if (actions_.export_place) return actions_.export_place();
  return ExportPlace{export_folder(), platform::local_now()};
}

}  // namespace shell
