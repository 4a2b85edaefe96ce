#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "platform/codepage.h"
#include "platform/ui.h"

namespace ui {
namespace {

ChoiceBoxAnswerer& choice_box_answerer() {
  static ChoiceBoxAnswerer answerer;
  return answerer;
}

// The toolkit API's text is GB18030.
QString to_qt(const std::string& text) {
  return QString::fromUtf8(QByteArray::fromStdString(platform::gb18030_to_utf8(text)));
}

QString to_qt_lines(const std::string& text) {
  QString lines = to_qt(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return lines;
}

}  // namespace

int choice_box(const std::string& text, const std::vector<std::string>& choices) {
  int chosen = -1;
  run_on_ui_thread([&] {
    if (choice_box_answerer()) {
      chosen = choice_box_answerer()(text, choices);
      return;
    }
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
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (box.clickedButton() == buttons[i]) chosen = static_cast<int>(i);
    }
  });
  return chosen;
}

void set_choice_box_answerer(ChoiceBoxAnswerer answerer) {
  choice_box_answerer() = std::move(answerer);
}

}  // namespace ui
