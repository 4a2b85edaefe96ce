#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/record_commands.h"
#include "shell/records_table.h"

namespace shell_test {

struct AskedBox {
  std::string text;
  ui::MessageButtons buttons;
};

struct AskedChoice {
  std::string text;
  std::vector<std::string> choices;
};

// A fresh MainWindow per test with message boxes answered by a script: each
// box takes the next answer (OK when none is left) and is recorded.
class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    shell::mark_records_exported();
    controller_ = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
    ui::set_message_box_answerer([this](const std::string& text, ui::MessageButtons buttons) {
      asked_.push_back({text, buttons});
      if (answers_.empty()) return true;
      const bool answer = answers_.front();
      answers_.erase(answers_.begin());
      return answer;
    });
    // The close question: the choice named by `choice_`, or closed unanswered.
    ui::set_choice_box_answerer(
        [this](const std::string& text, const std::vector<std::string>& choices) {
          questions_.push_back({text, choices});
          for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i] == choice_) return static_cast<int>(i);
          return -1;
        });
  }
  void TearDown() override {
    ui::set_message_box_answerer(nullptr);
    ui::set_choice_box_answerer(nullptr);
    ui::set_popup_menu_answerer(nullptr);
  }
  ui::Window& window() { return controller_->window(); }

  // Files the fields of `text` as a front side or, into the selected row, as
  // a back side: labelled lines as a recognition shows them.
  static shell::IdCardRecord fields_of(const std::string& text) {
    bool with_back = false;
    return shell::read_corrected_fields(text, with_back);
  }
  shell::RecordId add_front(const std::string& text) {
    return shell::add_record_row(window(), fields_of(text));
  }
  void complete_back(const std::string& text) {
    if (const auto id = shell::selected_record(window()))
      shell::complete_record_row(window(), *id, fields_of(text));
  }
  std::vector<std::string> row(int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < shell::kRecordColumns; ++c)
      cells.push_back(window().cell(shell::超级列表框1, r, c));
    return cells;
  }

  std::unique_ptr<shell::MainWindowController> controller_;
  std::vector<bool> answers_;
  std::vector<AskedBox> asked_;
  std::string choice_;
  std::vector<AskedChoice> questions_;
};

inline const std::string kFrontLabelled =
    "请对照图片核对以下文字信息，如需修改，请右击该项，选择修改选中项。\r\n\r\n"
    "姓名：张三\r\n性别：男\r\n民族：汉\r\n出生：1990年1月1日\r\n住址：某省某市某路1号\r\n"
    "公民身份号码：110101199001011234\r\n";
inline const std::string kBackLabelled =
    "请对照图片核对以下文字信息，如需修改，请右击该项，选择修改选中项。\r\n\r\n"
    "签发机关：某市公安局\r\n签发日期：20100101\r\n失效日期：20200101\r\n";

}  // namespace shell_test
