// Source literals here stay UTF-8, as the toolkit sees its texts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/ui.h"

namespace {

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

struct BoxSeen {
  std::string caption;
  std::vector<std::string> buttons;
};

// Answers the next message box as a clerk would, pressing the button with
// `press` on it, and writes down what the box showed.
void answer_next_box(BoxSeen& seen, const std::string& press) {
  QTimer::singleShot(0, [&seen, press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen.caption = utf8(box->windowTitle());
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons.push_back(utf8(button->text()));
      if (utf8(button->text()) == press) button->click();
    }
    if (press == "<close box>") box->close();
  });
}

TEST(MessageBox, ButtonsCarryChineseWordsAndOnlyOkContinues) {
  const struct {
    ui::MessageButtons buttons;
    std::string press;
    std::vector<std::string> shown;
    bool result;
  } cases[] = {
      {ui::MessageButtons::ok, "确定", {"确定"}, true},
      {ui::MessageButtons::ok_cancel, "确定", {"确定", "取消"}, true},
      {ui::MessageButtons::ok_cancel, "取消", {"确定", "取消"}, false},
      {ui::MessageButtons::ok_cancel, "<close box>", {"确定", "取消"}, false},
  };
  for (const auto& c : cases) {
    BoxSeen seen;
    answer_next_box(seen, c.press);
    EXPECT_EQ(ui::message_box("question", c.buttons), c.result) << c.press;
    EXPECT_EQ(seen.caption, "温馨提示：");
    std::vector<std::string> shown = seen.buttons;
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> expected = c.shown;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
  }
}

// Label captions can come from the network: markup is shown, never rendered.
TEST(Labels, CaptionsAreShownAsPlainText) {
  ui::WindowLayout layout;
  layout.name = "LabelWindow";
  layout.width = 200;
  layout.height = 100;
  ui::ControlLayout label;
  label.name = "label";
  label.kind = ui::ControlKind::label;
  label.width = 150;
  label.height = 20;
  layout.controls.push_back(label);
  ui::Window window(layout);
  window.set_text("label", "<b>x</b>&lt;");
  auto* top = static_cast<QWidget*>(window.native_handle());
  auto* widget = top->findChild<QLabel*>("label");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->textFormat(), Qt::PlainText);
  EXPECT_EQ(window.text("label"), "<b>x</b>&lt;");
}

// A control name that names nothing, or a control of another kind, is a
// programming error: the tests abort with the name instead of doing nothing.
TEST(ControlNames, MistakesAbortWithTheName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ui::WindowLayout layout;
  layout.name = "NameCheckWindow";
  layout.width = 200;
  layout.height = 100;
  ui::add_control(layout, "result_box", ui::ControlKind::edit_box, 0, 0, 100, 20);
  ui::Window window(layout);
  window.set_text("result_box", "fine");
  EXPECT_EQ(window.text("result_box"), "fine");
  EXPECT_DEATH(window.set_text("result_bx", "x"), "result_bx.*NameCheckWindow.*does not exist");
  EXPECT_DEATH(window.checked("result_box"), "result_box.*another kind");
  EXPECT_DEATH(window.add_row("result_box"), "result_box.*another kind");
}

}  // namespace
