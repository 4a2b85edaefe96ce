// Source literals here stay UTF-8, as the toolkit sees its texts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTableView>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/ui.h"

namespace {

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

struct BoxSeen {
  std::string caption;
  std::vector<std::string> buttons;
};

// Answers the next message box as a clerk would, pressing the button with
// `press` on it, and writes down what the box showed.
void answer_next_box(BoxSeen& seen, const std::string& press) {
  QTimer::singleShot(0, [&seen, press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen.caption = utf8(box->windowTitle());
    for (QAbstractButton* button : box->buttons()) {
      seen.buttons.push_back(utf8(button->text()));
      if (utf8(button->text()) == press) button->click();
    }
    if (press == "<close box>") box->close();
  });
}

TEST(MessageBox, ButtonsCarryChineseWordsAndOnlyOkContinues) {
  const struct {
    ui::MessageButtons buttons;
    std::string press;
    std::vector<std::string> shown;
    bool result;
  } cases[] = {
      {ui::MessageButtons::ok, "确定", {"确定"}, true},
      {ui::MessageButtons::ok_cancel, "确定", {"确定", "取消"}, true},
      {ui::MessageButtons::ok_cancel, "取消", {"确定", "取消"}, false},
      {ui::MessageButtons::ok_cancel, "<close box>", {"确定", "取消"}, false},
  };
  for (const auto& c : cases) {
    BoxSeen seen;
    answer_next_box(seen, c.press);
    EXPECT_EQ(ui::message_box("question", c.buttons), c.result) << c.press;
    EXPECT_EQ(seen.caption, "温馨提示：");
    std::vector<std::string> shown = seen.buttons;
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> expected = c.shown;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
  }
}

// Qt's own dialogs and standard buttons (the batch's file chooser, any
// button box) are in Chinese once the application object is up.
TEST(Translations, QtsOwnButtonsAndDialogsSpeakChinese) {
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
  EXPECT_EQ(utf8(box.button(QDialogButtonBox::Cancel)->text()), "取消");
  EXPECT_EQ(utf8(box.button(QDialogButtonBox::Open)->text()), "打开");
  QFileDialog chooser;
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  const auto* look_in = chooser.findChild<QLabel*>("lookInLabel");
  ASSERT_NE(look_in, nullptr);
  EXPECT_EQ(utf8(look_in->text()), "查找范围：");
}

// Label captions can come from the network: markup is shown, never rendered.
TEST(Labels, CaptionsAreShownAsPlainText) {
  ui::WindowLayout layout;
  layout.name = "LabelWindow";
  layout.width = 200;
  layout.height = 100;
  ui::ControlLayout label;
  label.name = "label";
  label.kind = ui::ControlKind::label;
  label.width = 150;
  label.height = 20;
  layout.controls.push_back(label);
  ui::Window window(layout);
  window.set_text("label", "<b>x</b>&lt;");
  auto* top = static_cast<QWidget*>(window.native_handle());
  auto* widget = top->findChild<QLabel*>("label");
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->textFormat(), Qt::PlainText);
  EXPECT_EQ(window.text("label"), "<b>x</b>&lt;");
}

// A paste takes copied files before any picture beside them, a picture as
// PNG bytes, and nothing from text.
TEST(Clipboard, OffersFilesBeforeAPictureAndNothingElse) {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::red);
  const auto files_and_icon = [&] {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile("/tmp/扫描 1.jpg"), QUrl("https://example.com/x.jpg"),
                   QUrl::fromLocalFile("/tmp/b.png")});
    data->setImageData(image);
    return data;
  };
  const auto picture = [&] {
    auto* data = new QMimeData;
    data->setImageData(image);
    return data;
  };
  const auto text = [] {
    auto* data = new QMimeData;
    data->setText("/tmp/a.jpg");
    return data;
  };
  const auto remote_link = [] {
    auto* data = new QMimeData;
    data->setUrls({QUrl("https://example.com/x.jpg")});
    return data;
  };
  const struct {
    const char* what;
    std::function<QMimeData*()> data;
    std::vector<std::string> files;
    bool picture;
  } cases[] = {
      {"files", files_and_icon, {"/tmp/扫描 1.jpg", "/tmp/b.png"}, false},
      {"picture", picture, {}, true},
      {"text", text, {}, false},
      {"remote link", remote_link, {}, false},
  };
  for (const auto& c : cases) {
    QGuiApplication::clipboard()->setMimeData(c.data());
    const ui::ClipboardContent content = ui::clipboard_content();
    EXPECT_EQ(content.file_paths, c.files) << c.what;
    EXPECT_EQ(!content.picture.empty(), c.picture) << c.what;
    if (c.picture) {
      const QImage read = QImage::fromData(QByteArray::fromStdString(content.picture), "PNG");
      EXPECT_EQ(read.size(), image.size());
      EXPECT_EQ(read.pixel(5, 5), image.pixel(5, 5));
    }
  }
  QGuiApplication::clipboard()->clear();
  EXPECT_TRUE(ui::clipboard_content().file_paths.empty());
}

// Ctrl+V reaches the window's handler, except in a text box that pastes text.
TEST(Clipboard, PasteKeysReachTheWindowUnlessATextBoxHasTheFocus) {
  ui::WindowLayout layout;
  layout.name = "PasteWindow";
  layout.width = 300;
  layout.height = 200;
  ui::ControlLayout edit;
  edit.name = "edit";
  edit.kind = ui::ControlKind::edit_box;
  edit.multiline = true;
  edit.width = 150;
  edit.height = 60;
  ui::ControlLayout button = edit;
  button.name = "button";
  button.kind = ui::ControlKind::push_button;
  button.y = 80;
  button.height = 24;
  layout.controls = {edit, button};
  ui::Window window(layout);
  int pastes = 0;
  window.on_paste([&] { ++pastes; });
  window.show();
  auto* top = static_cast<QWidget*>(window.native_handle());
  ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  QGuiApplication::clipboard()->setText("typed");

  top->findChild<QWidget*>("button")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(pastes, 1);
  top->findChild<QWidget*>("edit")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(pastes, 1);
  EXPECT_EQ(window.text("edit"), "typed");

  // A picture is the window's to paste, wherever the focus is.
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QGuiApplication::clipboard()->setImage(image);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(pastes, 2);
  EXPECT_EQ(window.text("edit"), "typed");
  QGuiApplication::clipboard()->clear();
}

// A picture box shows its picture whole, as large as it fits with its
// proportions kept, upright as its EXIF orientation says; boxes are given in
// the upright picture's pixels and cut at its edge.
TEST(PictureBox, ShowsThePictureUprightUnstretchedWithItsBoxesCut) {
  ui::WindowLayout layout;
  layout.name = "PictureWindow";
  layout.width = 400;
  layout.height = 300;
  ui::ControlLayout box;
  box.name = "box";
  box.kind = ui::ControlKind::picture_box;
  box.width = 328;
  box.height = 224;
  layout.controls.push_back(box);
  ui::Window window(layout);
  window.show();
  auto* shown = static_cast<QWidget*>(window.native_handle())->findChild<QWidget*>("box");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->window()));
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "JPEG"));
  const std::string jpeg = encoded.toStdString();
  const auto white = [](const QImage& shot, int x, int y) { return qGray(shot.pixel(x, y)) > 240; };
  const auto red_between = [](const QImage& shot, int x1, int x2, int y) {
    for (int x = x1; x <= x2; ++x) {
      const QRgb pixel = shot.pixel(x, y);
      if (qRed(pixel) > 180 && qGreen(pixel) < 100) return true;
    }
    return false;
  };

  // 200 x 100 in a 326 x 222 inside: 326 x 163, from y 30 down.
  window.set_picture("box", jpeg);
  window.set_picture_marks("box", {{150, 20, 100, 40, true}});  // 50 past the right edge
  QImage shot = shown->grab().toImage();
  EXPECT_FALSE(white(shot, 164, 15));
  EXPECT_TRUE(white(shot, 164, 40));
  EXPECT_TRUE(white(shot, 164, 185));
  EXPECT_FALSE(white(shot, 164, 205));
  EXPECT_TRUE(red_between(shot, 243, 248, 95)) << "the box's left edge";
  EXPECT_TRUE(red_between(shot, 322, 327, 95)) << "cut at the picture's right edge";
  EXPECT_FALSE(red_between(shot, 200, 240, 95));

  // Stored 200 x 100, with an EXIF orientation (6) that turns it a quarter
  // clockwise: 100 x 200 upright, as a phone's photo comes.
  const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0,    0,    'M', 'M',
                                0,    0x2A, 0,    0,    0,   8,   0,   1,   0x01, 0x12, 0,   3,
                                0,    0,    0,    1,    0,   6,   0,   0,   0,    0,    0,   0};
  std::string turned = jpeg;
  turned.insert(2, reinterpret_cast<const char*>(exif), sizeof exif);
  window.set_picture("box", turned);
  EXPECT_TRUE(window.picture_marks("box").empty());
  shot = shown->grab().toImage();
  EXPECT_FALSE(white(shot, 50, 112));
  EXPECT_TRUE(white(shot, 164, 112));
  EXPECT_TRUE(white(shot, 164, 5));
}

// A batch is chosen as several files or as the folder the chooser shows.
TEST(FileChooser, TakesTheFolderItShowsWhenAskedTo) {
  const QString folder = QDir::tempPath();
  QTimer::singleShot(0, [folder] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->setDirectory(folder);
    for (auto* button : dialog->findChildren<QPushButton*>()) {
      if (button->text() == "识别整个文件夹") button->click();
    }
  });
  EXPECT_EQ(ui::choose_files_or_folder("批量识别"),
            std::vector<std::string>{QFile::encodeName(QDir(folder).absolutePath()).toStdString()});
  QTimer::singleShot(0, [] {
    if (auto* dialog = QApplication::activeModalWidget()) dialog->close();
  });
  EXPECT_TRUE(ui::choose_files_or_folder("批量识别").empty());
}

TEST(ListView, CellWarningsCarryATooltipAndGoAway) {
  ui::WindowLayout layout;
  layout.name = "ListWindow";
  layout.width = 300;
  layout.height = 200;
  ui::ControlLayout list;
  list.name = "list";
  list.kind = ui::ControlKind::list_view;
  list.width = 250;
  list.height = 150;
  layout.controls = {list};
  ui::Window window(layout);
  window.set_columns("list", {{"a", 50}, {"b", 50}});
  window.add_row("list");
  auto* table = static_cast<QWidget*>(window.native_handle())->findChild<QTableView*>("list");
  ASSERT_NE(table, nullptr);
  const QModelIndex cell = table->model()->index(0, 1);
  const auto background = [&] { return table->model()->data(cell, Qt::BackgroundRole); };
  const auto tooltip = [&] { return table->model()->data(cell, Qt::ToolTipRole).toString(); };
  const QVariant plain = background();

  window.set_cell_warning("list", 0, 1, "first\r\nsecond");
  EXPECT_EQ(window.cell_warning("list", 0, 1), "first\r\nsecond");
  EXPECT_EQ(tooltip(), "first\nsecond");
  EXPECT_NE(background(), plain);
  EXPECT_EQ(window.cell_warning("list", 0, 0), "");

  window.set_cell_warning("list", 0, 1, "");
  EXPECT_EQ(tooltip(), "");
  EXPECT_EQ(background(), plain);
  window.set_cell_warning("list", 5, 1, "no such row");  // ignored
}

// A view over a table held elsewhere: rows come and go as the source says,
// marks come from its cells, and deleting the selected row selects nothing.
class RowsSource : public ui::TableSource {
 public:
  int row_count() const override { return static_cast<int>(rows.size()); }
  int column_count() const override { return 2; }
  std::string cell(int row, int column) const override {
    return column == 0 ? rows[static_cast<std::size_t>(row)] : "";
  }
  std::string cell_warning(int row, int column) const override {
    return column == 1 && rows[static_cast<std::size_t>(row)] == "bad" ? "check me" : "";
  }
  void append(const std::string& text) {
    const int row = row_count();
    notify([row](ui::TableListener& l) { l.rows_about_to_be_inserted(row, row); });
    rows.push_back(text);
    notify([](ui::TableListener& l) { l.rows_inserted(); });
  }
  void remove(int row) {
    notify([row](ui::TableListener& l) { l.rows_about_to_be_removed(row, row); });
    rows.erase(rows.begin() + row);
    notify([](ui::TableListener& l) { l.rows_removed(); });
  }
  std::vector<std::string> rows;
};

TEST(ListView, FollowsATableSource) {
  RowsSource source;
  ui::WindowLayout layout;
  layout.name = "SourceWindow";
  layout.width = 300;
  layout.height = 200;
  ui::add_control(layout, "list", ui::ControlKind::list_view, 0, 0, 250, 150);
  ui::Window window(layout);
  window.show_table("list", source);
  window.set_columns("list", {{"text", 80}, {"mark", 50}});
  source.append("fine");
  source.append("bad");
  source.append("last");
  EXPECT_EQ(window.row_count("list"), 3);
  EXPECT_EQ(window.cell("list", 1, 0), "bad");
  EXPECT_EQ(window.cell_warning("list", 1, 1), "check me");
  EXPECT_EQ(window.cell_warning("list", 0, 1), "");

  window.select_row("list", 2);
  source.remove(0);
  EXPECT_EQ(window.selected_row("list"), 1) << "the selection follows its row";
  source.remove(1);
  EXPECT_EQ(window.selected_row("list"), -1);
  EXPECT_EQ(window.row_count("list"), 1);
}

// Background work hands its result to the UI thread, and to a closed window
// not at all.
TEST(BackgroundWork, ResultsReachTheUiThreadWhileTheirOwnerLives) {
  auto owner = std::make_shared<int>(0);
  std::vector<std::string> delivered;
  bool on_ui_thread = false;
  platform::run_in_background([] { return std::string("kept"); },
                              [&](const std::string& result) {
                                delivered.push_back(result);
                                on_ui_thread = ui::on_ui_thread();
                              },
                              owner);
  platform::run_in_background([] { return std::string("dropped"); },
                              [&](const std::string& result) { delivered.push_back(result); },
                              std::make_shared<int>(0));  // expired before the result comes
  EXPECT_TRUE(QTest::qWaitFor([&] { return !delivered.empty(); }, 5000));
  ui::wait_processing_events(100);
  EXPECT_EQ(delivered, std::vector<std::string>{"kept"});
  EXPECT_TRUE(on_ui_thread);
}

// A control name that names nothing, or a control of another kind, is a
// programming error: the tests abort with the name instead of doing nothing.
TEST(ControlNames, MistakesAbortWithTheName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ui::WindowLayout layout;
  layout.name = "NameCheckWindow";
  layout.width = 200;
  layout.height = 100;
  ui::add_control(layout, "result_box", ui::ControlKind::edit_box, 0, 0, 100, 20);
  ui::Window window(layout);
  window.set_text("result_box", "fine");
  EXPECT_EQ(window.text("result_box"), "fine");
  EXPECT_DEATH(window.set_text("result_bx", "x"), "result_bx.*NameCheckWindow.*does not exist");
  EXPECT_DEATH(window.checked("result_box"), "result_box.*another kind");
  EXPECT_DEATH(window.add_row("result_box"), "result_box.*another kind");
}

}  // namespace
