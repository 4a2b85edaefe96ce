#include "app/program_actions.h"

#include "notices/about_window.h"
#include "notices/notice_page.h"
#include "recognition/access_token.h"
#include "recognition/batch_recognition.h"
#include "recognition/file_intake.h"
#include "recognition/recognition_job.h"
#include "recognition/screen_capture.h"

namespace app {

shell::MainWindowActions program_actions() {
  shell::MainWindowActions actions;
  actions.fetch_access_token = recognition::fetch_access_token;
  actions.show_notice_page = notices::show_notice_page;
  actions.capture_and_recognise = [](ui::Window& main_window) {
    // A cancelled capture (right click or Esc) recognises nothing: sending
    // the previous picture again would file a duplicate row and spend a
    // request.
    if (recognition::start_capture(main_window)) recognition::start_recognition(main_window);
  };
  actions.accept_dropped_files = recognition::accept_dropped_files;
  actions.paste = recognition::paste_from_clipboard;
  actions.start_batch = recognition::choose_and_start_batch;
  actions.stop_batch = recognition::stop_batch_recognition;
  actions.open_about = [](ui::Window& main_window) { notices::open_about_window(main_window); };
  return actions;
}

}  // namespace app
