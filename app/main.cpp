// 雁鸣证读: reads identity cards from pictures into a table of records.

#include <cstdio>
#include <cstdlib>

#include "app/program_actions.h"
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
  const int exit_code = application.exec();

  recognition::stop_local_service();
  // Recognition jobs may still wait on the service: end the process without
  // waiting for them or tearing down what they use.
  std::fflush(nullptr);
  std::_Exit(exit_code);
}
