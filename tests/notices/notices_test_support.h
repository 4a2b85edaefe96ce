#pragma once

// What the notices tests share: a notice server on 127.0.0.1 that serves one
// page, and finding the program's windows among Qt's top-level widgets.

#include <QApplication>
#include <QString>
#include <QWidget>

#include <string>

#include "tests/support/local_server.h"

namespace notices_test {

// The UTF-8 bytes of a u8 literal (the other literals of the tests are GBK).
inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Serves `page` (UTF-8) to a POST on /notice.
class NoticeServer {
 public:
  explicit NoticeServer(std::string page) : page_(std::move(page)) {
    server_.on("POST", "/notice", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(page_, "text/plain; charset=utf-8");
    });
    server_.start();
  }
  std::string url() const { return server_.url("/notice"); }

 private:
  std::string page_;
  testsupport::LocalServer server_;
};

// The visible top-level window of that object name, or nullptr.
inline QWidget* shown_window(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return widget;
  }
  return nullptr;
}

inline int shown_window_count(const char* name) {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String(name) && widget->isVisible()) ++count;
  }
  return count;
}

}  // namespace notices_test
