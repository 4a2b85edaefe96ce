#include "app/program_actions.h"

#include "notices/about_window.h"
#include "platform/files.h"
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
#include "settings/window_memory.h"

namespace app {

shell::MainWindowActions program_actions() {
  shell::MainWindowActions actions;
  // Before the token is asked for: the bundled service must be answering.
  actions.prepare_service = [] { recognition::ensure_local_service(); };
  actions.access_token = {
      .before =
          [](ui::Window& main_window) {
            recognition::show_local_service_status(main_window);
            recognition::show_token_awaited(main_window);
          },
      .fetch =
          [] { return recognition::renew_access_token(recognition::access_token_generation()); },
      .show = recognition::show_token_outcome};
  actions.notice_page = {.before = {},
                         .fetch = notices::fetch_notice_page,
                         .show = [](ui::Window& main_window, const std::string& page) {
                           notices::show_notice_page(main_window, page);
                           // The notice line would say the network is
                           // down when the bundled service is not up.
                           const auto state = recognition::local_service_status().state;
                           using State = recognition::LocalServiceStatus::State;
                           if (state != State::none && state != State::ready)
                             recognition::show_local_service_status(main_window);
                         }};
  actions.capture_and_recognise = [](ui::Window& main_window) {
    // Only a chosen rectangle is recognised: a cancelled capture, or a
    // screen the desktop would not give, sends nothing.
    if (std::optional<std::string> picture = recognition::start_capture(main_window))
      recognition::start_recognition(main_window, std::move(*picture));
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
  actions.export_place = [] {
    return shell::ExportPlace{settings::export_folder_in_effect(), platform::local_now()};
  };
  actions.recall_window = [] { return settings::recall_window(settings::run_settings().path); };
  actions.remember_window = [](const shell::WindowMemory& memory) {
    settings::remember_window(settings::run_settings().path, memory);
  };
  actions.open_scanner = [](ui::Window& main_window) {
    scan::open_scan_window(main_window, settings::run_settings().path);
  };
  return actions;
}

}  // namespace app
