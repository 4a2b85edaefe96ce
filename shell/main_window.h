#pragma once

// MainWindow: every control the clerk works with, the routing of their events
// and the start-up order. What lies in other subsystems (the token, the
// notice, capture, dropped files, the About window) is handed in, so that the
// shell stays below them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "shell/check_window.h"
#include "shell/record_corrections.h"
#include "shell/record_export.h"

namespace shell {

// A start-up step that waits on the network. `before` runs on the UI thread
// as the window shows; `fetch` runs off the UI thread and touches no window;
// `show` gets what it brought, on the UI thread.
struct StartupStep {
  std::function<void(ui::Window&)> before;
  std::function<std::string()> fetch;
  std::function<void(ui::Window&, const std::string& fetched)> show;
};

// What the clerk left the window as: the two choices, the records table's
// column widths and the window's place. The settings keep it between runs.
struct WindowMemory {
  std::optional<bool> precise;     // 高精识别 rather than 普通识别
  std::optional<bool> front_side;  // 头像面 rather than 国徽面
  std::vector<int> column_widths;  // empty: the layout's
  std::optional<int> x, y;         // the frame's top-left on the desktop
  bool operator==(const WindowMemory&) const = default;
};

struct MainWindowActions {
  // Start-up: the window shows at once, then off the UI thread the service is
  // made ready, the token is fetched and the notice page after it; each
  // step's lines appear in that order.
  std::function<void()> prepare_service;
  StartupStep access_token;
  StartupStep notice_page;
  // Event handlers of other subsystems.
  std::function<void(ui::Window&)> capture_and_recognise;
  std::function<void(ui::Window&, const std::vector<std::string>& dropped_paths)>
      accept_dropped_files;
  std::function<void(ui::Window&)> paste;
  // The records menu's batch items.
  std::function<void(ui::Window&)> start_batch;
  std::function<void()> stop_batch;
  std::function<void(ui::Window&)> open_about;
  std::function<void(ui::Window&)> open_settings;
  // 从扫描仪扫描… and its shortcut.
  std::function<void(ui::Window&)> open_scanner;
  // Where exports go and the clock they are named by.
  std::function<ExportPlace()> export_place;
  // The window as the last run left it, restored as it shows, and where it
  // is kept for the next run: at every change of a choice and at the close.
  std::function<WindowMemory()> recall_window;
  std::function<void(const WindowMemory&)> remember_window;
  // A line added to the result box after the start-up lines (a settings file
  // that could not be used); empty for none.
  std::string startup_note;
};

class MainWindowController {
 public:
  explicit MainWindowController(MainWindowActions actions);
  ~MainWindowController();

  // Shows the window, centred, and starts the start-up steps. It returns at
  // once; the window stays usable and closable while they wait.
  // `opened_files` (pictures the program was started with) are taken as if
  // dropped on the window once the token has come, so that they are
  // recognised with it.
  void start(const std::vector<std::string>& opened_files = {});
  ui::Window& window() { return *window_; }
  // The check window on the record at `row` of the table (the selected one
  // when -1, else the first); null when the table is empty. For tests: the
  // one open, if any.
  CheckWindow* open_check_window(int row = -1);
  CheckWindow* check_window() { return check_window_.get(); }
  // Files handed to the program, taken as if dropped on the window.
  void accept_files(const std::vector<std::string>& paths);

 private:
  void route_events();
  ExportPlace export_place() const;
  void open_scanner();
  void run_startup_steps();
  void show_token_outcome(const std::string& token);
  void show_notice_page(const std::string& page);
  void accept_opened_files();
  void show_as_remembered();
  WindowMemory window_memory() const;
  void remember_window() const;
  std::vector<std::string> opened_files_;
  MainWindowActions actions_;
  // Start-up results still on their way when it closes are dropped.
  std::unique_ptr<ui::Window> window_;
  RecordCorrections corrections_;
  std::unique_ptr<CheckWindow> check_window_;
};

}  // namespace shell
