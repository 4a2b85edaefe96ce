// 雁鸣证读: reads identity cards from pictures into a table of records.

#include <cstdio>
#include <cstdlib>

#include "platform/ui.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  ui::Application application(argc, argv);
  shell::MainWindowActions actions;
  shell::MainWindowController main_window(std::move(actions));
  main_window.start();
  const int exit_code = application.exec();
  // Recognition jobs may still wait on the service: end the process without
  // waiting for them or tearing down what they use.
  std::fflush(nullptr);
  std::_Exit(exit_code);
}
