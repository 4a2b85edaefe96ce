#pragma once

// What the Qt side of ui.h shares between its files: the text conversions at
// the toolkit's edge, and the rule that widgets belong to the UI thread.

#include "platform/codepage.h"
#include "platform/ui.h"

#include <QString>
#include <QtGlobal>

#include <string>

namespace ui::qt {

inline QString to_qt(const std::string& text) {
  return QString::fromUtf8(QByteArray::fromStdString(platform::gb18030_to_utf8(text)));
}

inline std::string from_qt(const QString& text) {
  return platform::utf8_to_gb18030(text.toUtf8().toStdString());
}

// Edit boxes hold lines ended by "\r\n", as the cut rules expect; Qt's text
// widgets use "\n". Convert at the edge so that both sides keep their form.
inline QString to_qt_lines(const std::string& lines) {
  QString text = to_qt(lines);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

inline std::string from_qt_lines(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return from_qt(lines);
}

// Runs `f` after making sure it is on the UI thread. Work elsewhere hands its
// results back through platform::run_in_background; a widget touched from
// another thread would race with the event loop, so it ends the program in
// every build rather than corrupting state now and then.
template <typename F>
auto on_ui(F&& f) -> decltype(f()) {
  if (!on_ui_thread()) qFatal("ui: a window was used off the UI thread");
  return f();
}

}  // namespace ui::qt
