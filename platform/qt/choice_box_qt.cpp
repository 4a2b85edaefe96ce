#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "platform/qt/ui_qt_common.h"
#include "platform/ui.h"

namespace ui {
namespace {

using namespace ui::qt;

ChoiceBoxAnswerer& choice_box_answerer() {
  static ChoiceBoxAnswerer answerer;
  return answerer;
}

}  // namespace

int choice_box(const std::string& text, const std::vector<std::string>& choices) {
  return on_ui([&] {
    if (choice_box_answerer()) return choice_box_answerer()(text, choices);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("温馨提示："), to_qt_lines(text));
    std::vector<QPushButton*> buttons;
    for (const std::string& choice : choices) {
      buttons.push_back(box.addButton(to_qt(choice), QMessageBox::ActionRole));
    }
    // Closing the box, or Esc, chooses nothing.
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    int chosen = -1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (box.clickedButton() == buttons[i]) chosen = static_cast<int>(i);
    }
    return chosen;
  });
}

void set_choice_box_answerer(ChoiceBoxAnswerer answerer) {
  choice_box_answerer() = std::move(answerer);
}

}  // namespace ui
