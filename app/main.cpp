// 雁鸣证读: reads identity cards from pictures into a table of records.

#include "app/program_actions.h"
#include "app/program_end.h"
#include "platform/ui.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  ui::Application application(argc, argv);
  shell::MainWindowController main_window(app::program_actions());
  main_window.start();
  app::end_program(application.exec());
}
