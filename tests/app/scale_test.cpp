// Every window of the program at the scale factor this test runs under
// (QT_SCALE_FACTOR, one ctest entry per factor): each control stays inside
// its parent, its text fits it, and no two texts overlap. With
// YANMING_SCREENSHOTS set to a folder, each window is saved there as PNG so
// that a person can look at it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "notices/about_window.h"
#include "notices/update_window.h"
#include "platform/screen_source.h"
#include "recognition/screen_capture.h"
#include "settings/run_settings.h"
#include "settings/settings_window.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/records_table.h"

namespace {

QWidget* top(const ui::Window& window) { return static_cast<QWidget*>(window.native_handle()); }

std::string name_of(const QWidget* widget) { return widget->objectName().toStdString(); }

// Where a control draws, in its parent's coordinates: a label's text, any
// other control's whole area.
QRect text_rect(const QWidget* widget) {
  const QFontMetrics metrics = widget->fontMetrics();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return widget->geometry();
    const QRect inside = label->contentsRect();
    const QSize needed =
        label->sizeHint() - QSize(label->frameWidth() * 2, label->frameWidth() * 2);
    const QRect drawn = QStyle::alignedRect(Qt::LeftToRight, label->alignment(), needed, inside);
    return drawn.translated(widget->pos());
  }
  return widget->geometry();
}

// What the control's text needs, against what it has.
std::optional<std::string> clipped_text(const QWidget* widget) {
  const QFontMetrics metrics = widget->fontMetrics();
  const QStyle* style = widget->style();
  QSize needed;
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return std::nullopt;
    needed = label->sizeHint();
  } else if (const auto* radio = qobject_cast<const QRadioButton*>(widget)) {
    needed = QSize(style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                       style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) +
                       metrics.horizontalAdvance(radio->text()),
                   metrics.height());
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    needed = QSize(metrics.horizontalAdvance(button->text()) + 8, metrics.height() + 4);
  } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
    needed = QSize(metrics.horizontalAdvance(group->title()) + 16, metrics.height());
  } else if (qobject_cast<const QLineEdit*>(widget)) {
    needed = QSize(0, metrics.height() + 4);
  } else {
    return std::nullopt;
  }
  if (needed.width() <= widget->width() && needed.height() <= widget->height()) return std::nullopt;
  return name_of(widget) + " needs " + std::to_string(needed.width()) + "x" +
         std::to_string(needed.height()) + " and has " + std::to_string(widget->width()) + "x" +
         std::to_string(widget->height());
}

std::vector<std::string> layout_problems(QWidget* window) {
  std::vector<std::string> problems;
  std::vector<QWidget*> controls;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->objectName().isEmpty() && widget->isVisibleTo(window)) controls.push_back(widget);
  }
  for (QWidget* control : controls) {
    // A label's empty margin may run past its window (UpdateWindow's
    // hyperlink does by two pixels); its text may not.
    if (!control->parentWidget()->rect().contains(text_rect(control)))
      problems.push_back(name_of(control) + " sticks out of " + name_of(control->parentWidget()));
    if (const auto clipped = clipped_text(control)) problems.push_back(*clipped);
  }
  for (std::size_t a = 0; a < controls.size(); ++a) {
    for (std::size_t b = a + 1; b < controls.size(); ++b) {
      if (controls[a]->parentWidget() != controls[b]->parentWidget()) continue;
      if (text_rect(controls[a]).intersects(text_rect(controls[b])))
        problems.push_back(name_of(controls[a]) + " overlaps " + name_of(controls[b]));
    }
  }
  return problems;
}

void save_screenshot(QWidget* window, const std::string& name) {
  const char* folder = std::getenv("YANMING_SCREENSHOTS");
  if (!folder) return;
  const std::string factor = std::getenv("QT_SCALE_FACTOR") ? std::getenv("QT_SCALE_FACTOR") : "1";
  const QString path =
      QString::fromStdString(std::string(folder) + "/" + name + "-" + factor + ".png");
  EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
}

void expect_readable(const ui::Window& window, const std::string& name) {
  QWidget* widget = top(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(widget)) << name;
  QTest::qWait(50);
  const std::vector<std::string> problems = layout_problems(widget);
  EXPECT_TRUE(problems.empty()) << name << ": " << testing::PrintToString(problems);
  save_screenshot(widget, name);
}

class ScaledWindows : public testing::Test {
 protected:
  void SetUp() override {
    main_ = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
    main_->start();
    shell::IdCardRecord front;
    front.name = "张三";
    front.sex = "男";
    front.ethnicity = "汉";
    front.birth_date = "1990年1月1日";
    front.address = "某省某市某区某路100号";
    front.id_number = "110101199001011234";
    shell::add_record_row(main_->window(), front);
    shell::show_selected_record(main_->window());
  }
  void TearDown() override {
    shell::mark_records_exported();
    main_.reset();
  }
  std::unique_ptr<shell::MainWindowController> main_;
};

TEST_F(ScaledWindows, MainWindow) {
  expect_readable(main_->window(), "main");
  // The 18 characters of the number are not cut.
  const auto* table = top(main_->window())->findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  EXPECT_LE(static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(6),
            table->columnWidth(6));
}

TEST_F(ScaledWindows, CheckWindow) {
  shell::CheckWindow* check = main_->open_check_window(0);
  ASSERT_NE(check, nullptr);
  // On the number, whose check character is wrong: its reason shows too.
  check->window().select_cell(shell::列表_核对, 5, shell::kCheckValueColumn);
  expect_readable(check->window(), "check");
  check->window().close();
}

TEST_F(ScaledWindows, AboutWindow) {
  expect_readable(notices::open_about_window(main_->window(), [] {}), "about");
}

TEST_F(ScaledWindows, UpdateWindow) {
  notices::NoticeInfo info;
  info.latest_version = "1.1";
  info.update_notes = "修复若干问题\r\n提高识别率";
  info.download_address = "https://example.com/download";
  expect_readable(notices::open_update_window(main_->window(), info), "update");
}

TEST_F(ScaledWindows, SettingsWindow) {
  // With the command line's address, so that its longest line shows too.
  settings::start_run(
      {"/nonexistent/yanming.ini", settings::compiled_settings(), "http://127.0.0.1:17890"});
  ui::Window& window = settings::open_settings_window(main_->window());
  window.set_text(settings::settings_window::标签_测试结果, "连接失败：无法连接识别服务。");
  expect_readable(window, "settings");
  window.close();
}

// The overlay covers the whole screen with its canvas, whatever the factor.
TEST_F(ScaledWindows, CaptureOverlay) {
  // The frozen screen shows MainWindow, so that the screenshot shows what a
  // clerk would frame.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top(main_->window())));
  QTest::qWait(200);
  const ui::GrabOutcome grab = ui::toolkit_grab_source()->grab_desktop();
  ASSERT_EQ(grab.status, ui::GrabStatus::taken);
  const ui::ScreenSnapshot& screen = grab.picture.image;
  ui::Window overlay(
      recognition::capture_window_layout({screen.logical_width, screen.logical_height}));
  overlay.set_canvas_background(recognition::画板, screen);
  overlay.set_canvas_pen(recognition::画板, recognition::CAPTURE_PEN_RGB);
  overlay.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(top(overlay)));
  overlay.draw_rectangle(recognition::画板, 40, 40, 240, 160);
  const QRect screen_area = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(top(overlay)->geometry(), screen_area);
  QWidget* canvas = top(overlay)->findChildren<QWidget*>().value(0);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->geometry(), QRect(QPoint(0, 0), screen_area.size()));
  EXPECT_TRUE(layout_problems(top(overlay)).empty());
  save_screenshot(top(overlay), "capture");
  overlay.close();
}

}  // namespace
