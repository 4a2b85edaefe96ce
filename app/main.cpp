// 雁鸣证读: reads identity cards from pictures into a table of records.

#include <cstdio>
#include <string>
#include <vector>

#include "app/program_actions.h"
#include "app/program_end.h"
#include "app/program_records.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "settings/program_settings.h"
#include "settings/run_settings.h"
#include "shell/main_window.h"
#include "yanming_version.h"

namespace {

// Prints what --help or --version asks for; false when the line asks for
// neither or cannot be used.
bool answered_on_terminal(const settings::CommandLine& command) {
  if (!command.error.empty()) return false;
  if (command.help) {
    std::fputs(settings::USAGE, stdout);
    return true;
  }
  if (command.version) {
    std::printf("yanming %s\n", YANMING_VERSION);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version answer on a terminal without a display: the toolkit
  // stops the program when it finds none, so they are read before it starts.
  // A line the toolkit has options in (-platform, -style …) is read again
  // once the toolkit has taken its own out of argv.
  if (answered_on_terminal(
          settings::read_command_line(std::vector<std::string>(argv + 1, argv + argc)))) {
    return 0;
  }
  ui::Application application(argc, argv);
  const settings::CommandLine command =
      settings::read_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!command.error.empty()) {
    std::fprintf(stderr, "yanming: %s\n%s", command.error.c_str(), settings::USAGE);
    return 2;
  }
  if (answered_on_terminal(command)) return 0;
  const std::string settings_path = platform::user_settings_path();
  const settings::LoadedSettings loaded = settings::load_settings(settings_path);
  settings::start_run({settings_path, loaded.values, command.service});

  shell::MainWindowActions actions = app::program_actions();
  actions.startup_note = loaded.note;
  store::OpenedStore kept_records = app::open_program_records(actions);
  shell::MainWindowController main_window(std::move(actions));
  app::show_program_records(main_window.window(), std::move(kept_records));
  // Pictures opened with the program (from a file manager) are taken as if
  // dropped on the window.
  main_window.start(command.files);
  return app::end_program(application.exec());
}
