#include "app/program_actions.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

QWidget* shown_top_level(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String(name) && widget->isVisible()) return widget;
  }
  return nullptr;
}

// The program's own wiring, not a test's: a missing action leaves a button
// that does nothing or a start-up step that never runs, and the shell cannot
// tell a missing action from an intended one.
TEST(ProgramActions, EveryStepAndHandlerIsWired) {
  const shell::MainWindowActions actions = app::program_actions();
  EXPECT_TRUE(actions.prepare_service);
  for (const shell::StartupStep* step : {&actions.access_token, &actions.notice_page}) {
    EXPECT_TRUE(step->fetch);
    EXPECT_TRUE(step->show);
  }
  EXPECT_TRUE(actions.access_token.before);
  EXPECT_TRUE(actions.capture_and_recognise);
  EXPECT_TRUE(actions.accept_dropped_file);
  EXPECT_TRUE(actions.open_about);
}

TEST(ProgramActions, AboutButtonOpensAboutWindow) {
  shell::MainWindowController main_window(app::program_actions());
  auto* top = static_cast<QWidget*>(main_window.window().native_handle());
  top->show();
  auto* button = top->findChild<QAbstractButton*>(
      QString::fromUtf8(reinterpret_cast<const char*>(u8"关于软件")));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  QWidget* about = shown_top_level("AboutWindow");
  ASSERT_NE(about, nullptr);
  about->close();
}

}  // namespace
