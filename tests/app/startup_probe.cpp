// The program's start-up, wired as main() wires it, against an OCR service
// given on the command line. Once the event loop runs, the probe checks that
// the window is up with the token still awaited, then closes it as its close
// box does. Exit codes other than the program's own: 5 the window was not
// shown, or not in its waiting state.
//
//   startup_probe <ocr-base-url>

#include <QTimer>

#include <cstdlib>
#include <string>

#include "app/program_actions.h"
#include "app/program_end.h"
#include "platform/ui.h"
#include "recognition/ocr_service.h"
#include "shell/control_names.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  ui::Application application(argc, argv);
  recognition::set_ocr_base_url_for_tests(argv[1]);
  shell::MainWindowController main_window(app::program_actions());
  main_window.start();
  QTimer::singleShot(300, [&main_window] {
    ui::Window& window = main_window.window();
    if (!window.is_visible() || !window.disabled(shell::按钮_截图) ||
        window.text(shell::编辑框_识别结果) != "文字识别正在初始化……") {
      std::_Exit(5);
    }
    window.close();
  });
  return app::end_program(application.exec());
}
