#include "app/program_actions.h"

#include "notices/about_window.h"
#include "notices/notice_page.h"
#include "recognition/access_token.h"
#include "recognition/batch_recognition.h"
#include "recognition/file_intake.h"
#include "recognition/local_service.h"
#include "recognition/recognition_job.h"
#include "recognition/screen_capture.h"
#include "scan/scan_window.h"
#include "settings/run_settings.h"
#include "settings/settings_window.h"

namespace app {

shell::MainWindowActions program_actions() {
  shell::MainWindowActions actions;
  // Before the token is asked for: the bundled service must be answering.
  actions.prepare_service = [] { recognition::ensure_local_service(); };
  actions.access_token = {.before = recognition::show_token_awaited,
                          .fetch = [] { return recognition::request_access_token(); },
                          .show = recognition::show_token_outcome};
  actions.notice_page = {
      .before = {}, .fetch = notices::fetch_notice_page, .show = notices::show_notice_page};
  actions.capture_and_recognise = [](ui::Window& main_window) {
    // Only a chosen rectangle is recognised: a cancelled capture, or a
    // screen the desktop would not give, sends nothing.
    if (recognition::start_capture(main_window)) recognition::start_recognition(main_window);
  };
  actions.accept_dropped_files = recognition::accept_dropped_files;
  actions.paste = recognition::paste_from_clipboard;
  actions.start_batch = recognition::choose_and_start_batch;
  actions.stop_batch = recognition::stop_batch_recognition;
  actions.open_about = [](ui::Window& main_window) {
    notices::open_about_window(main_window,
                               [&main_window] { settings::open_settings_window(main_window); });
  };
  actions.open_settings = [](ui::Window& main_window) {
    settings::open_settings_window(main_window);
  };
  actions.open_scanner = [](ui::Window& main_window) {
    scan::open_scan_window(main_window, settings::run_settings().path);
  };
  return actions;
}

}  // namespace app
