#include "app/program_actions.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/program_settings.h"
#include "settings/run_settings.h"
#include "settings/window_memory.h"
#include "shell/control_names.h"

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
  EXPECT_TRUE(actions.accept_dropped_files);
  EXPECT_TRUE(actions.paste);
  EXPECT_TRUE(actions.start_batch);
  EXPECT_TRUE(actions.stop_batch);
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

void click(ui::Window& window, const char8_t* utf8_name) {
  auto* button = static_cast<QWidget*>(window.native_handle())
                     ->findChild<QAbstractButton*>(
                         QString::fromUtf8(reinterpret_cast<const char*>(utf8_name)));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

// The two choices, the column widths and the window's place come back at the
// next start; the choices are kept as they are made, so that a run that
// never closed (a crash, a logout) still leaves them.
TEST(ProgramActions, TheWindowComesBackAsTheClerkLeftIt) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("yanming-memory-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string file = (folder / "yanming.ini").string();
  settings::start_run({file, settings::compiled_settings(), std::nullopt});
  shell::MainWindowActions actions = app::program_actions();
  // No service, token or notice here: only the window.
  actions.prepare_service = {};
  actions.access_token = {};
  actions.notice_page = {};

  std::vector<int> widths;
  {
    shell::MainWindowController first(actions);
    first.start();
    ui::Window& window = first.window();
    click(window, u8"高精识别单选框");
    click(window, u8"国徽单选框");
    EXPECT_EQ(settings::recall_window(file).precise, true);
    EXPECT_EQ(settings::recall_window(file).front_side, false);
    widths = window.column_widths(shell::超级列表框1);
    ASSERT_GE(widths.size(), 3u);
    widths[2] += 37;
    window.set_column_widths(shell::超级列表框1, widths);
    window.move_to(40, 30);
    window.close();
    QTest::qWait(50);
  }
  {
    shell::MainWindowController second(actions);
    second.start();
    ui::Window& window = second.window();
    EXPECT_TRUE(window.checked(shell::高精识别单选框));
    EXPECT_FALSE(window.checked(shell::普通识别单选框));
    EXPECT_TRUE(window.checked(shell::国徽单选框));
    EXPECT_FALSE(window.checked(shell::个人头像单选框));
    EXPECT_EQ(window.column_widths(shell::超级列表框1), widths);
    EXPECT_EQ(window.x(), 40);
    EXPECT_EQ(window.y(), 30);
  }
  // A place on a screen no longer there gives the centred window.
  shell::WindowMemory far_away = settings::recall_window(file);
  far_away.x = 20000;
  ASSERT_TRUE(settings::remember_window(file, far_away));
  {
    shell::MainWindowController third(actions);
    third.start();
    EXPECT_LT(third.window().x(), 2000);
  }
  settings::start_run({"", settings::compiled_settings(), std::nullopt});
  fs::remove_all(folder);
}

}  // namespace
