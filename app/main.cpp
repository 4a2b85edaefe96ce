// 雁鸣证读: reads identity cards from pictures into a table of records.

#include "app/program_actions.h"
#include "app/program_end.h"
#include "platform/ui.h"
#include "recognition/local_service.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  ui::Application application(argc, argv);
  // Before the start-up requests: the bundled service must be answering when
  // the token is asked for.
  recognition::ensure_local_service();

  shell::MainWindowController main_window(app::program_actions());
  main_window.start();
  app::end_program(application.exec());
}
