// The program's dialogs: pop-up menus, message boxes, the batch chooser, and
// what the clipboard offers to a paste.

#include "platform/ui.h"

#include "platform/qt/ui_qt_common.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace ui {

using namespace ui::qt;

namespace {

MessageBoxAnswerer& message_box_answerer() {
  static MessageBoxAnswerer answerer;
  return answerer;
}

FileChooserAnswerer& file_chooser_answerer() {
  static FileChooserAnswerer answerer;
  return answerer;
}

// A light amber that keeps black text readable and is not the selection's
PopupMenuAnswerer& popup_menu_answerer() {
  static PopupMenuAnswerer answerer;
  return answerer;
}

}  // namespace

int popup_menu(const std::vector<std::string>& items) {
  return on_ui([&] {
    if (popup_menu_answerer()) return popup_menu_answerer()(items);
    QMenu menu;
    std::vector<QAction*> actions;
    for (const std::string& item : items) actions.push_back(menu.addAction(to_qt(item)));
    QAction* chosen = menu.exec(QCursor::pos());
    for (std::size_t i = 0; i < actions.size(); ++i) {
      if (actions[i] == chosen) return static_cast<int>(i);
    }
    return -1;
  });
}

void popup_menu(const std::vector<MenuItem>& items) {
  std::vector<std::string> texts;
  for (const MenuItem& item : items) texts.push_back(item.text);
  const int chosen = popup_menu(texts);
  if (chosen < 0 || chosen >= static_cast<int>(items.size())) return;
  if (const auto& action = items[static_cast<std::size_t>(chosen)].action) action();
}

bool message_box(const std::string& text, MessageButtons buttons) {
  return on_ui([&] {
    if (message_box_answerer()) return message_box_answerer()(text, buttons);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("温馨提示："), to_qt_lines(text),
                    buttons == MessageButtons::ok_cancel
                        ? QMessageBox::Ok | QMessageBox::Cancel
                        : QMessageBox::StandardButtons(QMessageBox::Ok));
    // The questions ask the clerk to confirm (确认) or cancel (取消): the
    // buttons carry the desktop's Chinese words, not Qt's untranslated ones.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    if (buttons == MessageButtons::ok_cancel) {
      box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    }
    box.setWindowModality(Qt::ApplicationModal);
    // Closing the box counts as Cancel; with OK alone it simply continues.
    if (buttons == MessageButtons::ok_cancel) box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok && box.clickedButton() == box.button(QMessageBox::Ok);
  });
}

void set_message_box_answerer(MessageBoxAnswerer answerer) {
  message_box_answerer() = std::move(answerer);
}

void set_popup_menu_answerer(PopupMenuAnswerer answerer) {
  popup_menu_answerer() = std::move(answerer);
}

std::string choose_folder(const std::string& caption, const std::string& start) {
  return on_ui([&]() -> std::string {
    if (file_chooser_answerer()) {
      const std::vector<std::string> chosen = file_chooser_answerer()(caption);
      return chosen.empty() ? std::string() : chosen.front();
    }
    // Qt's own dialog, as the batch's chooser, so that both look alike.
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, to_qt(caption), QFile::decodeName(QByteArray::fromStdString(start)),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    return folder.isEmpty() ? std::string() : QFile::encodeName(folder).toStdString();
  });
}

std::vector<std::string> choose_files_or_folder(const std::string& caption) {
  return on_ui([&]() -> std::vector<std::string> {
    if (file_chooser_answerer()) return file_chooser_answerer()(caption);
    // Qt's own dialog, which takes one more button: the desktop's dialogs
    // choose files or a folder, never either.
    QFileDialog dialog(nullptr, to_qt(caption));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({QStringLiteral("图片 (*.jpg *.png)"), QStringLiteral("所有文件 (*)")});
    std::vector<std::string> chosen;
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      auto* whole_folder = new QPushButton(QStringLiteral("识别整个文件夹"), &dialog);
      QObject::connect(whole_folder, &QPushButton::clicked, &dialog, [&] {
        chosen = {QFile::encodeName(dialog.directory().absolutePath()).toStdString()};
        static_cast<QDialog&>(dialog).done(QDialog::Accepted);
      });
      grid->addWidget(whole_folder, grid->rowCount(), 0, 1, grid->columnCount());
    }
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return {};
    if (!chosen.empty()) return chosen;
    for (const QString& file : dialog.selectedFiles())
      chosen.push_back(QFile::encodeName(file).toStdString());
    return chosen;
  });
}

void set_file_chooser_answerer(FileChooserAnswerer answerer) {
  file_chooser_answerer() = std::move(answerer);
}

ClipboardContent clipboard_content() {
  return on_ui([]() -> ClipboardContent {
    ClipboardContent content;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return content;
    if (data->hasUrls()) {
      for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
          content.file_paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
      }
      // A file manager may offer an icon beside the files; the files win.
      if (!content.file_paths.empty()) return content;
    }
    if (data->hasImage()) {
      const QImage image = qvariant_cast<QImage>(data->imageData());
      QByteArray png;
      QBuffer buffer(&png);
      if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
        content.picture = png.toStdString();
      }
    }
    return content;
  });
}

}  // namespace ui
