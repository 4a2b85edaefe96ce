// The events of a window: clicks, keys, shortcuts, drops, pasting, closing.

#include "platform/ui.h"

#include "platform/qt/ui_qt_common.h"
#include "platform/qt/widgets_qt.h"
#include "platform/qt/window_impl_qt.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QUrl>

#include <algorithm>

namespace ui {

using namespace ui::qt;

void Window::on_clicked(const std::string& control, std::function<void()> handler) {
  on_ui([&] {
    if (auto* button = impl_->control_as<QAbstractButton>(control)) {
      QObject::connect(button, &QAbstractButton::clicked, button,
                       [handler = std::move(handler)] { handler(); });
    }
  });
}

void Window::on_right_click(const std::string& control, std::function<void()> handler) {
  on_ui([&] {
    QWidget* widget = impl_->control(control);
    if (!widget) return;
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                     [handler = std::move(handler)](const QPoint&) { handler(); });
  });
}

void Window::on_mouse(const std::string& control, std::function<void(const MouseEvent&)> handler) {
  on_ui([&] {
    if (auto* canvas = impl_->control_as<Canvas>(control)) canvas->on_mouse = std::move(handler);
  });
}

void Window::on_key(int qt_key, std::function<void()> handler) {
  on_ui([&] {
    if (!impl_->window) return;
    auto* shortcut = new QShortcut(QKeySequence(qt_key), impl_->window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, shortcut,
                     [handler = std::move(handler)] { handler(); });
  });
}

void Window::on_key(const std::string& control, int qt_key, std::function<void()> handler) {
  on_ui([&] {
    QWidget* widget = impl_->control(control);
    if (!widget) return;
    auto* shortcut = new QShortcut(QKeySequence(qt_key), widget);
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, shortcut,
                     [handler = std::move(handler)] { handler(); });
  });
}

void Window::on_files_dropped(std::function<void(const std::vector<std::string>&)> handler) {
  on_ui([&] {
    if (!impl_->window) return;
    impl_->window->setAcceptDrops(true);
    impl_->window->files_dropped = std::move(handler);
  });
}

namespace {

bool clipboard_offers_picture_or_files() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  if (data->hasImage()) return true;
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// A text box claims the paste keys for itself whatever the clipboard holds.
// With a picture or copied files there it has nothing to paste (or would paste
// the files' paths as text), so the window's paste takes the keys instead.
class PasteKeysForPictures : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) &&
        clipboard_offers_picture_or_files()) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void Window::on_paste(std::function<void()> handler) {
  on_ui([&] {
    if (!impl_->window) return;
    auto* shortcut = new QShortcut(QKeySequence::Paste, impl_->window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, shortcut,
                     [handler = std::move(handler)] { handler(); });
    auto* filter = new PasteKeysForPictures(impl_->window);
    for (QWidget* text_box : impl_->window->findChildren<QPlainTextEdit*>())
      text_box->installEventFilter(filter);
    for (QWidget* text_box : impl_->window->findChildren<QLineEdit*>())
      text_box->installEventFilter(filter);
  });
}

void Window::on_close_request(std::function<bool()> handler) {
  on_ui([&] {
    if (impl_->window) impl_->window->close_request = std::move(handler);
  });
}

void Window::on_destroyed(std::function<void()> handler) {
  on_ui([&] { impl_->destroyed_handlers.push_back(std::move(handler)); });
}

void Window::on_shortcut(const std::string& keys, std::function<void()> handler) {
  on_ui([&] {
    if (!impl_->window) return;
    auto* shortcut = new QShortcut(QKeySequence(to_qt(keys)), impl_->window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, shortcut,
                     [handler = std::move(handler)] { handler(); });
  });
}

void Window::on_item_chosen(const std::string& control, std::function<void()> handler) {
  on_ui([&] {
    if (auto* combo = impl_->control_as<QComboBox>(control)) {
      QObject::connect(combo, &QComboBox::activated, combo,
                       [handler = std::move(handler)](int) { handler(); });
    }
  });
}

}  // namespace ui
