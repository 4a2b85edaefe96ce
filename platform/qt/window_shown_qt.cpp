// Showing a window: where it goes on the screen, a modal run, hiding and
// closing, and where it stands.

#include "platform/ui.h"

#include "platform/qt/ui_qt_common.h"
#include "platform/qt/widgets_qt.h"
#include "platform/qt/window_impl_qt.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace ui {

using namespace ui::qt;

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

}  // namespace ui
