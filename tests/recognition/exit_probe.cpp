// Starts MainWindow against the OCR service given on the command line, starts
// a recognition and closes the window while it waits: the process must end
// at once with code 0, whatever the job is doing.

#include <string>

#include "app/program_end.h"
#include "platform/thread.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "recognition/ocr_service.h"
#include "recognition/recognition_job.h"
#include "shell/control_names.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  ui::Application application(argc, argv);
  ui::set_abort_on_control_errors(true);
  recognition::set_ocr_base_url_for_tests(argv[1]);
  shell::MainWindowController main_window(shell::MainWindowActions{});
  main_window.start();
  recognition::start_recognition(main_window.window(), "not a picture");
  ui::Window* window = &main_window.window();
  platform::run_in_background([] { platform::sleep_milliseconds(500); },
                              [window] { window->close(); });
  return app::end_program(application.exec());
}
