#pragma once

// Finding the capture overlay and its controls from display tests.

#include <QApplication>
#include <QString>
#include <QWidget>

namespace capture_test {

// A Qt object name from a UTF-8 control name.
inline QString qt_name(const char8_t* utf8) {
  return QString::fromUtf8(reinterpret_cast<const char*>(utf8));
}

// The capture overlay while it is on screen, or null.
inline QWidget* find_overlay() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QStringLiteral("CaptureWindow") && widget->isVisible())
      return widget;
  }
  return nullptr;
}

}  // namespace capture_test
