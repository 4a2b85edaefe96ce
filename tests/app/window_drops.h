#pragma once

// What the tests of the whole program do as a clerk would: drop a picture on
// MainWindow, then wait for the recognition it started to end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <string>

#include "platform/ui.h"
#include "recognition/recognition_job.h"

namespace testsupport {

// Fails the calling test when a job is still running after a minute.
inline void wait_for_recognitions() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (recognition::running_recognitions() > 0 && std::chrono::steady_clock::now() < deadline)
    QTest::qWait(10);
  ASSERT_EQ(recognition::running_recognitions(), 0) << "a job never ended";
}

inline void drop_on_window(ui::Window& window, const std::string& path) {
  auto* top = static_cast<QWidget*>(window.native_handle());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  const QPoint at(400, 300);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(top, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(top, &dropped);
  wait_for_recognitions();
}

}  // namespace testsupport
