#pragma once

// What a window holds on the Qt side, shared by the files that implement its
// operations.

#include "platform/qt/widgets_qt.h"
#include "platform/ui.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

namespace qt {
// A control name that names no control of the window, or a control of
// another kind than the operation works on, is a programming error: the
// operation would silently do nothing.
void control_error(const QWidget* window, const std::string& name, const char* problem);
}  // namespace qt

struct Window::Impl {
  QPointer<qt::TopWindow> window;
  std::map<std::string, QWidget*> controls;
  std::vector<std::function<void()>> destroyed_handlers;
  bool full_screen = false;
  std::shared_ptr<const char> open = std::make_shared<const char>('\0');

  QWidget* control(const std::string& name) const {
    // An owned window's controls go with it when its owner is deleted first.
    if (!window) return nullptr;
    const auto found = controls.find(name);
    if (found != controls.end()) return found->second;
    qt::control_error(window, name, "does not exist");
    return nullptr;
  }
  template <typename T>
  T* control_as(const std::string& name) const {
    QWidget* widget = control(name);
    T* typed = dynamic_cast<T*>(widget);
    if (widget && !typed) qt::control_error(window, name, "is of another kind");
    return typed;
  }
};

}  // namespace ui
