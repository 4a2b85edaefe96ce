#include "platform/ui.h"

#include "platform/qt/ui_qt_common.h"
#include "platform/qt/widgets_qt.h"
#include "platform/qt/window_impl_qt.h"

#include <QApplication>
#include <QComboBox>
#include <QClipboard>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <map>

namespace ui {

using namespace ui::qt;

namespace {

#ifdef NDEBUG
bool g_abort_on_control_errors = false;
#else
bool g_abort_on_control_errors = true;
#endif

}  // namespace

void qt::control_error(const QWidget* window, const std::string& name, const char* problem) {
  const QByteArray message = QStringLiteral("control \"%1\" of %2 %3")
                                 .arg(to_qt(name), window->objectName(), QLatin1String(problem))
                                 .toUtf8();
  if (g_abort_on_control_errors) qFatal("%s", message.constData());
  qWarning("%s", message.constData());
}

void set_abort_on_control_errors(bool abort) { g_abort_on_control_errors = abort; }

Window::Window(const WindowLayout& layout) : Window(layout, nullptr) {}

Window::Window(const WindowLayout& layout, const Window& owner)
    : Window(layout, owner.impl_->window.data()) {}

Window::Window(const WindowLayout& layout, void* owner_widget) : impl_(std::make_unique<Impl>()) {
  on_ui([&] {
    // An owned window is a Qt child with its own frame (Qt::Window below):
    // Qt deletes it with its owner and tells the window manager whose it is.
    auto* window = new TopWindow(static_cast<QWidget*>(owner_widget));
    impl_->window = window;
    impl_->full_screen = layout.full_screen;
    window->setObjectName(to_qt(layout.name));
    window->setWindowTitle(to_qt(layout.caption));
    window->close_on_escape = layout.close_on_escape;
    window->drag_moves = layout.drag_background_moves;
    if (layout.frameless) {
      window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    } else {
      Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (layout.minimise_box) flags |= Qt::WindowMinimizeButtonHint;
      if (layout.resizable) flags |= Qt::WindowMaximizeButtonHint;
      window->setWindowFlags(flags);
      const QSize client(std::max(1, layout.width - kFrameWidth),
                         std::max(1, layout.height - kFrameHeight));
      if (layout.resizable) {
        window->setMinimumSize(client);
        window->resize(client);
      } else {
        window->setFixedSize(client);
      }
    }
    window->close_accepted = [this] { impl_->open.reset(); };
    window->closed = [this] {
      for (const auto& handler : impl_->destroyed_handlers) handler();
    };
    for (const ControlLayout& control : layout.controls) {
      QWidget* parent = control.parent.empty() ? nullptr : impl_->control(control.parent);
      QWidget* widget = create_control(control, parent ? parent : window);
      impl_->controls[control.name] = widget;
      if (!parent) window->anchor(widget, control.anchoring);
    }
  });
}

Window::~Window() {
  on_ui([&] {
    impl_->open.reset();
    delete impl_->window.data();
  });
}

std::weak_ptr<const void> Window::lifetime() const {
  return on_ui([&]() -> std::weak_ptr<const void> { return impl_->open; });
}

std::string Window::text(const std::string& control) const {
  return on_ui([&]() -> std::string {
    QWidget* widget = impl_->control(control);
    if (auto* edit = dynamic_cast<QPlainTextEdit*>(widget)) {
      return from_qt_lines(edit->toPlainText());
    }
    if (auto* line = dynamic_cast<QLineEdit*>(widget)) return from_qt(line->text());
    if (auto* link = dynamic_cast<Hyperlink*>(widget)) return from_qt(link->caption());
    if (auto* combo = dynamic_cast<QComboBox*>(widget)) return from_qt(combo->currentText());
    if (auto* label = dynamic_cast<QLabel*>(widget)) return from_qt(label->text());
    if (auto* button = dynamic_cast<QAbstractButton*>(widget)) return from_qt(button->text());
    if (auto* group = dynamic_cast<QGroupBox*>(widget)) return from_qt(group->title());
    if (widget) control_error(impl_->window, control, "has no text");
    return {};
  });
}

void Window::set_text(const std::string& control, const std::string& text) {
  on_ui([&] {
    QWidget* widget = impl_->control(control);
    if (auto* edit = dynamic_cast<QPlainTextEdit*>(widget)) {
      edit->setPlainText(to_qt_lines(text));
    } else if (auto* line = dynamic_cast<QLineEdit*>(widget)) {
      line->setText(to_qt(text));
    } else if (auto* link = dynamic_cast<Hyperlink*>(widget)) {
      link->set_caption(to_qt(text));
    } else if (auto* label = dynamic_cast<QLabel*>(widget)) {
      label->setText(to_qt(text));
    } else if (auto* button = dynamic_cast<QAbstractButton*>(widget)) {
      button->setText(to_qt(text));
    } else if (auto* group = dynamic_cast<QGroupBox*>(widget)) {
      group->setTitle(to_qt(text));
    } else if (widget) {
      control_error(impl_->window, control, "has no text");
    }
  });
}

void Window::append_text(const std::string& control, const std::string& text) {
  on_ui([&] {
    QWidget* widget = impl_->control(control);
    if (auto* edit = dynamic_cast<QPlainTextEdit*>(widget)) {
      // insertPlainText at the end keeps a trailing "\r\n" as an empty last
      // line, as a Windows edit box does; appendPlainText would add its own.
      QTextCursor cursor(edit->document());
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(to_qt_lines(text));
    } else if (auto* line = dynamic_cast<QLineEdit*>(widget)) {
      line->setText(line->text() + to_qt(text));
    } else if (widget) {
      control_error(impl_->window, control, "is no edit box");
    }
  });
}

bool Window::checked(const std::string& control) const {
  return on_ui([&] {
    auto* button = impl_->control_as<QAbstractButton>(control);
    return button && button->isChecked();
  });
}

void Window::set_checked(const std::string& control, bool checked) {
  on_ui([&] {
    auto* button = impl_->control_as<QAbstractButton>(control);
    if (!button) return;
    // An exclusive radio button refuses to be unchecked directly.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
  });
}

bool Window::visible(const std::string& control) const {
  return on_ui([&] {
    QWidget* widget = impl_->control(control);
    return widget && !widget->isHidden();
  });
}

void Window::set_visible(const std::string& control, bool visible) {
  on_ui([&] {
    if (QWidget* widget = impl_->control(control)) widget->setVisible(visible);
  });
}

bool Window::disabled(const std::string& control) const {
  return on_ui([&] {
    QWidget* widget = impl_->control(control);
    return widget && !widget->isEnabled();
  });
}

void Window::set_disabled(const std::string& control, bool disabled) {
  on_ui([&] {
    if (QWidget* widget = impl_->control(control)) widget->setEnabled(!disabled);
  });
}

std::string Window::link_address(const std::string& control) const {
  return on_ui([&]() -> std::string {
    auto* link = impl_->control_as<Hyperlink>(control);
    return link ? from_qt(link->address()) : std::string();
  });
}

std::string Window::picture(const std::string& control) const {
  return on_ui([&]() -> std::string {
    auto* box = impl_->control_as<PictureBox>(control);
    return box ? box->bytes() : std::string();
  });
}

void Window::set_picture(const std::string& control, const std::string& bytes) {
  on_ui([&] {
    if (auto* box = impl_->control_as<PictureBox>(control)) box->set_bytes(bytes);
  });
}

std::vector<PictureMark> Window::picture_marks(const std::string& control) const {
  return on_ui([&] {
    auto* box = impl_->control_as<PictureBox>(control);
    return box ? box->marks() : std::vector<PictureMark>();
  });
}

void Window::set_picture_marks(const std::string& control, const std::vector<PictureMark>& marks) {
  on_ui([&] {
    if (auto* box = impl_->control_as<PictureBox>(control)) box->set_marks(marks);
  });
}

void Window::set_link_address(const std::string& control, const std::string& address) {
  on_ui([&] {
    if (auto* link = impl_->control_as<Hyperlink>(control)) link->set_address(to_qt(address));
  });
}

void Window::set_items(const std::string& control, const std::vector<std::string>& items) {
  on_ui([&] {
    auto* combo = impl_->control_as<QComboBox>(control);
    if (!combo) return;
    // Filling the list is the program's doing, not a choice of the clerk's.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& item : items) combo->addItem(to_qt(item));
    combo->setCurrentIndex(items.empty() ? -1 : 0);
  });
}

std::vector<std::string> Window::items(const std::string& control) const {
  return on_ui([&] {
    std::vector<std::string> items;
    if (auto* combo = impl_->control_as<QComboBox>(control)) {
      for (int i = 0; i < combo->count(); ++i) items.push_back(from_qt(combo->itemText(i)));
    }
    return items;
  });
}

int Window::chosen_item(const std::string& control) const {
  return on_ui([&] {
    auto* combo = impl_->control_as<QComboBox>(control);
    return combo ? combo->currentIndex() : -1;
  });
}

void Window::choose_item(const std::string& control, int index) {
  on_ui([&] {
    auto* combo = impl_->control_as<QComboBox>(control);
    if (!combo) return;
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
  });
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

void Window::set_canvas_background(const std::string& control, const ScreenSnapshot& snapshot) {
  on_ui([&] {
    auto* canvas = impl_->control_as<Canvas>(control);
    if (!canvas || snapshot.pixels.empty()) return;
    QImage image(reinterpret_cast<const uchar*>(snapshot.pixels.data()), snapshot.width,
                 snapshot.height, snapshot.width * 4, QImage::Format_RGB32);
    QImage copy = image.copy();
    // Device pixels drawn one to one: the frozen screen looks exactly as it was.
    copy.setDevicePixelRatio(snapshot.device_pixel_ratio);
    canvas->set_background(std::move(copy));
  });
}

void Window::set_canvas_pen(const std::string& control, std::uint32_t rgb) {
  on_ui([&] {
    if (auto* canvas = impl_->control_as<Canvas>(control)) canvas->set_pen(QColor::fromRgb(rgb));
  });
}

void Window::clear_canvas(const std::string& control) {
  on_ui([&] {
    if (auto* canvas = impl_->control_as<Canvas>(control)) canvas->clear();
  });
}

void Window::draw_rectangle(const std::string& control, int x1, int y1, int x2, int y2) {
  on_ui([&] {
    if (auto* canvas = impl_->control_as<Canvas>(control)) {
      canvas->draw_rectangle(QPoint(x1, y1), QPoint(x2, y2));
    }
  });
}

namespace {

void raise_and_activate(QWidget* window) {
  window->raise();
  // Qt 6.4 on Wayland asks the focused window for an activation token and
  // crashes when that window has already lost its surface, as the capture
  // overlay has when MainWindow comes back. The compositor focuses a window
  // it maps anyway.
  // On X11 the window must still be activated, or F3 reaches no shortcut.
  const QWindow* focused = QGuiApplication::focusWindow();
  const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  if (!wayland || !focused || focused->handle()) window->activateWindow();
}

}  // namespace

void Window::show_centred() {
  on_ui([&] {
    TopWindow* window = impl_->window;
    if (!window) return;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      const QSize outer = window->size() + QSize(kFrameWidth, kFrameHeight);
      window->move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
    }
    window->show();
    raise_and_activate(window);
  });
}

void Window::show_at(int x, int y) {
  const bool fits = on_ui([&] {
    TopWindow* window = impl_->window;
    if (!window) return false;
    // The title bar is what the clerk needs to reach: enough of it on one
    // screen to grab it by, whole in height.
    const int frame_width = window->width() + kFrameWidth;
    const QRect title_bar(x, y, frame_width, kFrameHeight);
    for (QScreen* screen : QGuiApplication::screens()) {
      const QRect shown = screen->availableGeometry().intersected(title_bar);
      if (shown.height() == kFrameHeight && shown.width() >= std::min(200, frame_width))
        return true;
    }
    return false;
  });
  if (!fits) {
    show_centred();
    return;
  }
  on_ui([&] {
    TopWindow* window = impl_->window;
    window->move(x, y);
    window->show();
    raise_and_activate(window);
  });
}

void Window::show() {
  on_ui([&] {
    TopWindow* window = impl_->window;
    if (!window) return;
    if (impl_->full_screen) {
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        window->setGeometry(screen->geometry());
      }
      window->showFullScreen();
    } else {
      window->show();
    }
    raise_and_activate(window);
  });
}

void Window::hide() {
  on_ui([&] {
    if (impl_->window) impl_->window->hide();
  });
}

bool Window::is_visible() const {
  return on_ui([&] { return impl_->window && impl_->window->isVisible(); });
}

void Window::close() {
  on_ui([&] {
    if (impl_->window) impl_->window->close();
  });
}

void Window::run_modal() {
  on_ui([&] {
    TopWindow* window = impl_->window;
    if (!window) return;
    QEventLoop loop;
    bool closed = false;
    impl_->destroyed_handlers.push_back([&] {
      closed = true;
      loop.quit();
    });
    window->setWindowModality(Qt::ApplicationModal);
    show();
    if (!closed) loop.exec();
    impl_->destroyed_handlers.pop_back();
    window->setWindowModality(Qt::NonModal);
  });
}

void Window::move_to(int x, int y) {
  on_ui([&] {
    if (impl_->window) impl_->window->move(x, y);
  });
}

int Window::x() const {
  return on_ui([&] { return impl_->window ? impl_->window->frameGeometry().x() : 0; });
}

int Window::y() const {
  return on_ui([&] { return impl_->window ? impl_->window->frameGeometry().y() : 0; });
}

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

void* Window::native_handle() const { return impl_->window.data(); }

}  // namespace ui
