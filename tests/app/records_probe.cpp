// The program's records, wired as main() wires them (the store in the data
// folder that XDG_DATA_HOME names, restored into MainWindow), driven through
// stdin so that a test can kill it with SIGKILL at a moment of its choosing.
// After every command, and whenever a batch changes the table, it prints the
// table as shown: "TABLE " and the rows, ";" between rows, "|" between cells.
//
//   records_probe <ocr-base-url>
//   stdin:  front NAME | correct ROW NAME | edit ROW NAME | delete ROW |
//           batch FOLDER | pictures ROW | dump
//   stdout: NOTE <start-up lines>, TABLE …, PICTURES <count>, DONE after
//           each command

#include <QTimer>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "app/program_records.h"
#include "platform/ui.h"
#include "recognition/access_token.h"
#include "recognition/batch_recognition.h"
#include "recognition/ocr_service.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/record_commands.h"
#include "shell/records_table.h"

namespace {

std::string table_text(const ui::Window& window) {
  std::string text;
  for (int row = 0; row < window.row_count(shell::超级列表框1); ++row) {
    if (row > 0) text += ";";
    for (int column = 0; column < shell::kRecordColumns; ++column) {
      if (column > 0) text += "|";
      text += window.cell(shell::超级列表框1, row, column);
    }
  }
  return text;
}

std::string labelled_front(const std::string& name) {
  return "姓名：" + name +
         "\r\n性别：男\r\n民族：汉\r\n出生：1990年1月1日\r\n住址：某路1号\r\n"
         "公民身份号码：110101199001011234";
}

void run(ui::Window& window, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "front") {
    std::string name;
    words >> name;
    shell::IdCardRecord front;
    front.name = name;
    front.id_number = "110101199001011234";
    shell::add_record_row(window, front, {{shell::PictureSide::front, "picture of " + name, ""}});
  } else if (command == "correct" || command == "edit") {
    int row = 0;
    std::string name;
    words >> row >> name;
    window.select_row(shell::超级列表框1, row);
    shell::show_selected_record(window);
    window.set_text(shell::编辑框_识别结果, labelled_front(name));
    if (command == "correct") {
      window.set_disabled(shell::手工修改按钮, false);
      shell::correct_selected_record(window);
    }
  } else if (command == "delete") {
    int row = 0;
    words >> row;
    window.select_row(shell::超级列表框1, row);
    shell::delete_selected_records(window);
  } else if (command == "pictures") {
    int row = 0;
    words >> row;
    const auto id = shell::records().id_at(row);
    std::printf("PICTURES %zu\n", id ? shell::records().pictures(*id).size() : 0);
  } else if (command == "batch") {
    std::string folder;
    words >> folder;
    window.set_checked(shell::高精识别单选框, true);
    recognition::start_batch_recognition(window, {folder});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  ui::Application application(argc, argv);
  ui::set_abort_on_control_errors(true);
  recognition::set_ocr_base_url_for_tests(argv[1]);
  recognition::keep_access_token("24.probe", recognition::access_token_generation());
  ui::set_message_box_answerer([](const std::string&, ui::MessageButtons) { return true; });

  shell::MainWindowActions actions;
  store::OpenedStore kept = app::open_program_records(actions);
  std::printf("NOTE %s\n", actions.startup_note.c_str());
  shell::MainWindowController main_window(std::move(actions));
  app::show_program_records(main_window.window(), std::move(kept));
  main_window.start();
  ui::Window& window = main_window.window();

  std::string shown;
  const auto print_table = [&window, &shown](bool always) {
    const std::string now = table_text(window);
    if (!always && now == shown) return;
    shown = now;
    std::printf("TABLE %s\n", now.c_str());
    std::fflush(stdout);
  };
  print_table(true);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&print_table] { print_table(false); });
  watch.start(10);

  std::thread([&window, &print_table] {
    std::string line;
    while (std::getline(std::cin, line)) {
      ui::post_to_ui_thread([&window, &print_table, line] {
        run(window, line);
        print_table(true);
        std::printf("DONE\n");
        std::fflush(stdout);
      });
    }
  }).detach();
  return application.exec();
}
