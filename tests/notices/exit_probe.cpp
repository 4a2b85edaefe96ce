// A stand-in for the program: MainWindow started with the notice step against
// a test server, ended as main() ends the program. The test runs it as a
// child process and reads its exit code.
//
//   notices_exit_probe <notice-url> [--unexported-rows]
//
// Once the event loop runs, the probe closes UpdateWindow as its close box
// does, with a recognition-like job writing into MainWindow all the while.
// Exit codes other than the program's own: 3 a wrong question was asked,
// 4 UpdateWindow never opened.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/program_end.h"
#include "http/notice_fetch.h"
#include "notices/notice_page.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/records_table.h"

namespace {

QWidget* update_window() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("UpdateWindow") && widget->isVisible()) return widget;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string notice_url = argv[1];
  const bool unexported_rows = argc > 2 && std::string(argv[2]) == "--unexported-rows";

  ui::Application application(argc, argv);
  ui::set_abort_on_control_errors(true);
  // The close question, answered by discarding the unexported row.
  ui::set_message_box_answerer(
      [](const std::string&, ui::MessageButtons) -> bool { std::_Exit(3); });
  ui::set_choice_box_answerer([](const std::string& text, const std::vector<std::string>& choices) {
    if (text.find("条记录还没有导出") == std::string::npos || choices.empty() ||
        choices.back() != "丢弃") {
      std::_Exit(3);
    }
    return static_cast<int>(choices.size()) - 1;
  });

  shell::MainWindowActions actions;
  actions.notice_page.fetch = [notice_url] { return http::fetch_notice_page(notice_url); };
  actions.notice_page.show = notices::show_notice_page;
  shell::MainWindowController main_window(std::move(actions));
  if (unexported_rows) {
    shell::add_record_row(main_window.window(), shell::IdCardRecord{});
  }
  main_window.start();

  // Writing into MainWindow all the while, as recognitions do.
  QTimer writer;
  QObject::connect(&writer, &QTimer::timeout, [&main_window] {
    main_window.window().append_text(shell::编辑框_识别结果, ".");
  });
  writer.start(5);

  // The notice step runs off the UI thread: UpdateWindow opens a moment
  // after the window shows.
  QTimer poll;
  int polls_left = 100;
  QObject::connect(&poll, &QTimer::timeout, [&polls_left] {
    QWidget* window = update_window();
    if (window) {
      window->close();
    } else if (--polls_left == 0) {
      std::_Exit(4);
    }
  });
  poll.start(50);
  return app::end_program(application.exec());
}
