// 雁鸣证读: reads identity cards from pictures into a table of records.

#include <cstdio>
#include <cstdlib>

#include "platform/ui.h"
#include "recognition/access_token.h"
#include "recognition/file_intake.h"
#include "recognition/local_service.h"
#include "recognition/recognition_job.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  ui::Application application(argc, argv);
  // Before the start-up requests: the bundled service must be answering when
  // the token is asked for.
  recognition::ensure_local_service();

  shell::MainWindowActions actions;
  actions.fetch_access_token = recognition::fetch_access_token;
  actions.accept_dropped_file = recognition::accept_dropped_file;
  shell::MainWindowController main_window(std::move(actions));
  main_window.start();
  const int exit_code = application.exec();

  recognition::stop_local_service();
  // Recognition jobs may still wait on the service: end the process without
  // waiting for them or tearing down what they use.
  std::fflush(nullptr);
  std::_Exit(exit_code);
}
