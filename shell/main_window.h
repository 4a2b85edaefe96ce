#pragma once

// MainWindow: every control the clerk works with, the routing of their events
// and the start-up order. What lies in other subsystems (the token, the
// notice, capture, dropped files, the About window) is handed in, so that the
// shell stays below them.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui.h"
#include "shell/record_export.h"

namespace shell {

// The OAuth access token for every recognition; written once at start-up.
extern std::string g_access_token;

struct MainWindowActions {
  // Start-up steps, run before the window is first shown.
  std::function<std::string(ui::Window&)> fetch_access_token;
  std::function<void(ui::Window&)> show_notice_page;
  // Event handlers of other subsystems.
  std::function<void(ui::Window&)> capture_and_recognise;
  std::function<void(ui::Window&, const std::vector<std::string>& dropped_paths)>
      accept_dropped_files;
  std::function<void(ui::Window&)> paste;
  // The records menu's batch items.
  std::function<void(ui::Window&)> start_batch;
  std::function<void()> stop_batch;
  std::function<void(ui::Window&)> open_about;
  // Where exports go and the clock they are named by.
  std::function<ExportPlace()> export_place;
};

class MainWindowController {
 public:
  explicit MainWindowController(MainWindowActions actions);
  ~MainWindowController();

  // Runs the start-up handler and shows the window, centred.
  void start();
  ui::Window& window() { return *window_; }

 private:
  void route_events();
  ExportPlace export_place() const;
  MainWindowActions actions_;
  std::unique_ptr<ui::Window> window_;
};

}  // namespace shell
