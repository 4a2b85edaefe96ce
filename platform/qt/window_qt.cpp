// A window and its controls: made from its layout, and each control's text,
// state, picture, items and drawing. Its events are in window_events_qt.cpp,
// its showing and placing in window_shown_qt.cpp.

#include "platform/ui.h"

#include "platform/qt/ui_qt_common.h"
#include "platform/qt/widgets_qt.h"
#include "platform/qt/window_impl_qt.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <map>

namespace ui {

using namespace ui::qt;

namespace {

#ifdef NDEBUG
// Release builds only log a control error; set_abort_on_control_errors can switch either default
// at run time.
bool g_abort_on_control_errors = false;
#else
bool g_abort_on_control_errors = true;
#endif

}  // namespace

// Builds one message from the control's name, the window's object name and the problem, for
// example control "ok" of login does not exist, and either ends the program or logs it as a
// warning.
void qt::control_error(const QWidget* window, const std::string& name, const char* problem) {
  const QByteArray message = QStringLiteral("control \"%1\" of %2 %3")
                                 .arg(to_qt(name), window->objectName(), QLatin1String(problem))
                                 .toUtf8();
  // With Qt's default message handling qFatal aborts, so the warning below is reached only when
  // control errors are not fatal.
  if (g_abort_on_control_errors) qFatal("%s", message.constData());
  qWarning("%s", message.constData());
}

void set_abort_on_control_errors(bool abort) { g_abort_on_control_errors = abort; }

Window::Window(const WindowLayout& layout) : Window(layout, nullptr) {}

// If the owner's window has already been deleted, data() yields null and the new window is made
// without an owner.
Window::Window(const WindowLayout& layout, const Window& owner)
    : Window(layout, owner.impl_->window.data()) {}

// All widget work happens inside on_ui; the layout is read by reference, so it only has to outlive
// this call.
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
      // CustomizeWindowHint makes Qt show only the hints listed, so a window gets minimise and
      // maximise buttons only when the layout asks for them.
      Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (layout.minimise_box) flags |= Qt::WindowMinimizeButtonHint;
      if (layout.resizable) flags |= Qt::WindowMaximizeButtonHint;
      window->setWindowFlags(flags);
      // The layout's size includes the frame, so the frame is taken off to get the client size,
      // and clamped to at least one pixel so a layout smaller than the frame still gives a valid
      // size.
      const QSize client(std::max(1, layout.width - kFrameWidth),
                         std::max(1, layout.height - kFrameHeight));
      // A resizable window starts at its layout size and cannot shrink below it; any other window
      // keeps exactly that size.
      if (layout.resizable) {
        window->setMinimumSize(client);
        window->resize(client);
      } else {
        window->setFixedSize(client);
      }
    }
    // Resetting the shared token makes every weak_ptr handed out by lifetime() expire as soon as a
    // close is accepted, even though this Window object lives on.
    window->close_accepted = [this] { impl_->open.reset(); };
    // run_modal adds its handler here to learn that the window closed and leave its event loop.
    window->closed = [this] {
      for (const auto& handler : impl_->destroyed_handlers) handler();
    };
    // Controls are made in layout order, so a parent must come earlier in the list; an unknown
    // parent is reported and the control goes on the window instead. A repeated name replaces the
    // earlier widget in the map, leaving that widget on screen but unreachable by name.
    for (const ControlLayout& control : layout.controls) {
      QWidget* parent = control.parent.empty() ? nullptr : impl_->control(control.parent);
      QWidget* widget = create_control(control, parent ? parent : window);
      impl_->controls[control.name] = widget;
      // Only controls placed directly on the window are anchored to it; a child moves with its
      // parent.
      if (!parent) window->anchor(widget, control.anchoring);
    }
  });
}

Window::~Window() {
  on_ui([&] {
    // The token is dropped before the widget goes, so lifetime watchers expire first; if Qt
    // already deleted the widget with its owner, data() is null and the delete does nothing.
    impl_->open.reset();
    delete impl_->window.data();
  });
}

std::weak_ptr<const void> Window::lifetime() const {
  return on_ui([&]() -> std::weak_ptr<const void> { return impl_->open; });
}

// The first kind that matches decides what is read, so a widget of more than one kind reports the
// text of the kind tested earliest. A missing control was already reported by control() and just
// gives an empty string.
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
      // A line edit has no cursor insertion here: its whole text is set again with the new text on
      // the end.
      line->setText(line->text() + to_qt(text));
    } else if (widget) {
      control_error(impl_->window, control, "is no edit box");
    }
  });
}

bool Window::checked(const std::string& control) const {
  return on_ui([&] {
    auto* button = impl_->control_as<QAbstractButton>(control);
    // A missing control or one of another kind reads as unchecked.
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
    // Exclusivity is restored straight away, so the clerk's own clicks still keep one button of
    // the group checked.
    button->setAutoExclusive(exclusive);
  });
}

bool Window::visible(const std::string& control) const {
  return on_ui([&] {
    QWidget* widget = impl_->control(control);
    // isHidden reflects only the control's own setting, so a control of a window not yet shown
    // still reads as visible.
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
    // isEnabled is also false when a parent is disabled, so a control inside a disabled group
    // reads as disabled.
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
    // An empty list leaves nothing chosen (-1); otherwise the first item is chosen, with no change
    // event sent.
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
    // -1 means nothing is chosen, and is also what a missing control gives.
    return combo ? combo->currentIndex() : -1;
  });
}

void Window::choose_item(const std::string& control, int index) {
  on_ui([&] {
    auto* combo = impl_->control_as<QComboBox>(control);
    if (!combo) return;
    const QSignalBlocker quiet(combo);
    // An index outside the list clears the choice; for example, index 5 in a list of three gives
    // -1.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
  });
}

void Window::set_canvas_background(const std::string& control, const ScreenSnapshot& snapshot) {
  on_ui([&] {
    auto* canvas = impl_->control_as<Canvas>(control);
    // A snapshot with no pixels leaves the current background in place.
    if (!canvas || snapshot.pixels.empty()) return;
    // The image only borrows the snapshot's pixels, at four bytes each (a 1920-pixel row is 7680
    // bytes); the copy below owns its own, so the snapshot can go after this call.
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
    // QColor::fromRgb takes the value as 0xRRGGBB and ignores any alpha byte, so 0xFF0000 draws
    // red.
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

// Read without going through on_ui; it is the same TopWindow pointer the owner constructor turns
// back into a widget, and null once the window has been deleted.
void* Window::native_handle() const { return impl_->window.data(); }

}  // namespace ui
