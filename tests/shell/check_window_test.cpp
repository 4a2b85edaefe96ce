// Checking records against their cards: the picture box follows the selected
// cell, and the check window corrects a record field by field.

#include "shell/check_window.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTableView>
#include <QTest>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "shell/record_pictures.h"
#include "tests/shell/shell_fixture.h"

namespace {

using shell_test::kFrontLabelled;

// The literals of this file are GBK; picture boxes are keyed in UTF-8.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string png(int width, int height, Qt::GlobalColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

const std::string kFrontPicture = png(300, 190, Qt::white);
const std::string kBackPicture = png(300, 190, Qt::cyan);
const std::string kFrontBoxes = utf8(
    u8R"({"姓名":{"left":60,"top":20,"width":50,"height":16},)"
    u8R"("公民身份号码":{"left":100,"top":160,"width":220,"height":18}})");
const std::string kBackBoxes =
    utf8(u8R"({"签发机关":{"left":120,"top":130,"width":90,"height":14}})");

const ui::PictureMark kNameBox{60, 20, 50, 16, false};
const ui::PictureMark kNumberBox{100, 160, 220, 18, false};
const ui::PictureMark kAuthorityBox{120, 130, 90, 14, false};

ui::PictureMark highlighted(ui::PictureMark mark) {
  mark.highlighted = true;
  return mark;
}

QWidget* widget(ui::Window& window, const std::string& name) {
  return static_cast<QWidget*>(window.native_handle())
      ->findChild<QWidget*>(QString::fromStdString(platform::gb18030_to_utf8(name)));
}

class CheckingRecords : public shell_test::ShellTest {
 protected:
  // A record read from a front and a back picture, each with its boxes.
  shell::RecordId add_with_pictures(const std::string& labelled) {
    const shell::RecordId id =
        shell::add_record_row(window(), fields_of(labelled),
                              {{shell::PictureSide::front, kFrontPicture, kFrontBoxes},
                               {shell::PictureSide::back, kBackPicture, kBackBoxes}});
    return id;
  }
  QTableView* table() { return static_cast<QTableView*>(widget(window(), shell::超级列表框1)); }
  void activate(ui::Window& shown) {
    auto* top = static_cast<QWidget*>(shown.native_handle());
    QApplication::setActiveWindow(top);
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
  }
};

// The picture box shows the selected record's card, the back for a back
// field's cell, with that field's box; a row without the picture, or no row,
// shows none rather than another record's card.
TEST_F(CheckingRecords, ThePictureFollowsTheSelectedCell) {
  add_with_pictures(kFrontLabelled);
  shell::add_record_row(window(), fields_of(kFrontLabelled));  // no pictures
  const struct {
    int row, column;
    std::string picture;
    std::vector<ui::PictureMark> marks;
  } cases[] = {
      {0, 1, kFrontPicture, {highlighted(kNameBox)}},
      {0, 6, kFrontPicture, {highlighted(kNumberBox)}},
      {0, 3, kFrontPicture, {}},  // no box kept for 民族
      {0, 0, kFrontPicture, {}},  // the sequence number
      {0, 7, kBackPicture, {highlighted(kAuthorityBox)}},
      {1, 7, "", {}},
      {-1, 0, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.row << "," << c.column);
    window().set_picture(shell::图片框_图片数据, "the last card read");
    window().select_cell(shell::超级列表框1, c.row, c.column);
    EXPECT_TRUE(window().picture(shell::图片框_图片数据) == c.picture);
    EXPECT_EQ(window().picture_marks(shell::图片框_图片数据), c.marks);
  }
  // As the clerk does it: a click on the back's cell of the first row.
  controller_->start();
  QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
                    table()->visualRect(table()->model()->index(0, 7)).center());
  EXPECT_TRUE(window().picture(shell::图片框_图片数据) == kBackPicture);
  EXPECT_EQ(window().picture_marks(shell::图片框_图片数据),
            std::vector<ui::PictureMark>{highlighted(kAuthorityBox)});
}

// Boxes come from the store and, before it, from a service: whatever they
// hold, a box that is not four numbers with a size is left out, and the
// rest still show.
// The check window on three records, the first and the last flagged: the
// clerk opens it from the table, corrects a value in place, moves through
// the fields, undoes, and goes on to the next flagged record; nothing typed
// is lost on the way.
TEST_F(CheckingRecords, TheCheckWindowCorrectsInPlaceAndGoesOnToTheNextFlag) {
  using shell::列表_核对;
  const std::string clean_number = "110101199001011237";
  controller_->start();
  const shell::RecordId first = add_with_pictures(kFrontLabelled);  // its check digit is wrong
  add_front(kFrontLabelled.substr(0, kFrontLabelled.find("110101")) + "110101199001010015\r\n");
  const shell::RecordId third =
      add_front(kFrontLabelled.substr(0, kFrontLabelled.find("110101")));  // no number
  ASSERT_TRUE(shell::record_needs_checking(0));
  ASSERT_FALSE(shell::record_needs_checking(1));
  ASSERT_TRUE(shell::record_needs_checking(2));
  shell::mark_records_exported();

  // A double click opens the row in the check window; it edits nothing.
  // A double click as the toolkit sees it: a click, then the second press.
  const QPoint cell = table()->visualRect(table()->model()->index(0, 1)).center();
  QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell);
  QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cell);
  EXPECT_EQ(table()->indexWidget(table()->currentIndex()), nullptr);
  shell::CheckWindow* check = controller_->check_window();
  ASSERT_NE(check, nullptr);
  ui::Window& form = check->window();
  EXPECT_TRUE(form.is_visible());
  EXPECT_EQ(check->record(), first);
  EXPECT_TRUE(form.picture(shell::图片框_头像面) == kFrontPicture);
  EXPECT_TRUE(form.picture(shell::图片框_国徽面) == kBackPicture);
  // Every box, the current field's (the name) drawn stronger.
  EXPECT_EQ(form.picture_marks(shell::图片框_头像面),
            (std::vector<ui::PictureMark>{highlighted(kNameBox), kNumberBox}));
  EXPECT_EQ(form.picture_marks(shell::图片框_国徽面), std::vector<ui::PictureMark>{kAuthorityBox});
  EXPECT_EQ(form.cell(列表_核对, 5, 2), "身份证号码校验位不符，按前17位应为7");
  EXPECT_NE(form.cell_warning(列表_核对, 5, 1), "");

  // Typed in place, saved with Enter: no question, the record unexported,
  // the next field current.
  activate(form);
  auto* view = static_cast<QTableView*>(widget(form, 列表_核对));
  form.select_cell(列表_核对, 5, shell::kCheckValueColumn);
  EXPECT_EQ(form.picture_marks(shell::图片框_头像面),
            (std::vector<ui::PictureMark>{kNameBox, highlighted(kNumberBox)}));
  EXPECT_EQ(form.text(shell::标签_核对原因), "身份证号码：\n身份证号码校验位不符，按前17位应为7");
  QTest::keyClick(view, '1');
  QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(clean_number.substr(1)));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();  // the editor saves on its way out
  EXPECT_EQ(shell::records().find(first)->id_number, clean_number);
  EXPECT_EQ(shell::records().unexported_count(), 1);
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(form.current_cell(列表_核对), std::pair(6, shell::kCheckValueColumn));
  EXPECT_EQ(form.cell(列表_核对, 5, 2), "");
  EXPECT_EQ(form.text(shell::标签_核对原因), "");
  EXPECT_EQ(window().cell(shell::超级列表框1, 0, 6), clean_number);

  QTest::keyClick(view, Qt::Key_Tab);
  EXPECT_EQ(form.current_cell(列表_核对).first, 7);
  QTest::keyClick(view, Qt::Key_Backtab);
  QTest::keyClick(view, Qt::Key_Backtab);
  EXPECT_EQ(form.current_cell(列表_核对).first, 5);

  QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shell::records().find(first)->id_number, "110101199001011234");
  EXPECT_EQ(form.cell(列表_核对, 5, 2), "身份证号码校验位不符，按前17位应为7");

  // PageDown passes over the clean record; a name typed without Enter is
  // saved on the way, and from the last record it starts at the top again.
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(check->record(), third);
  EXPECT_EQ(window().selected_row(shell::超级列表框1), 2);
  EXPECT_TRUE(form.picture(shell::图片框_头像面).empty());
  QTest::keyClick(view, 'L');
  QTest::keyClick(QApplication::focusWidget(), 'i');
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
  EXPECT_EQ(shell::records().find(third)->name, "Li");
  EXPECT_EQ(check->record(), first);

  shell::delete_record_row(window(), third);
  EXPECT_FALSE(check->show_next_to_check());
  EXPECT_EQ(check->record(), first);
  EXPECT_EQ(form.text(shell::标签_核对状态), "没有其他需要核对的记录了。");

  // Its record deleted meanwhile, the window says so and edits nothing.
  shell::delete_record_row(window(), first);
  EXPECT_EQ(form.text(shell::标签_核对记录), "这条记录已从表格中删除。");
  EXPECT_EQ(form.cell(列表_核对, 0, shell::kCheckValueColumn), "");
  form.select_cell(列表_核对, 0, shell::kCheckValueColumn);
  QTest::keyClick(view, 'X');
  EXPECT_EQ(view->indexWidget(view->currentIndex()), nullptr);
  form.close();
}

TEST(FieldBoxes, OnlyWellFormedBoxesOfTheSideAreDrawn) {
  const struct {
    const char* what;
    std::string boxes;
    std::size_t marks;
  } cases[] = {
      {"two boxes", kFrontBoxes, 2},
      {"none known", "", 0},
      {"not JSON", "{\"", 0},
      {"not an object", "[1,2]", 0},
      {"a back field on a front", kBackBoxes, 0},
      {"a text for a number", utf8(u8R"({"姓名":{"left":"60","top":20,"width":50,"height":16}})"),
       0},
      {"no width", utf8(u8R"({"姓名":{"left":60,"top":20,"width":0,"height":16}})"), 0},
      {"a figure past any picture",
       utf8(u8R"({"姓名":{"left":1e300,"top":20,"width":50,"height":16}})"), 0},
      {"one bad, one good",
       utf8(u8R"({"姓名":[],"公民身份号码":{"left":-5,"top":160,"width":400,"height":18}})"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const shell::RecordPicture picture{shell::PictureSide::front, kFrontPicture, c.boxes};
    EXPECT_EQ(shell::field_boxes(picture, shell::CardSide::front).size(), c.marks);
  }
  // A box reaching past the picture is kept as given; the box drawing cuts it.
  const shell::RecordPicture picture{
      shell::PictureSide::front, kFrontPicture,
      utf8(u8R"({"公民身份号码":{"left":-5,"top":160,"width":400,"height":18}})")};
  EXPECT_EQ(shell::field_boxes(picture, shell::CardSide::front).at(0).second,
            (ui::PictureMark{-5, 160, 400, 18, false}));
}

TEST(PictureOfSide, TheLatestPictureOfTheSideOrOfAPage) {
  const std::vector<shell::RecordPicture> pictures{{shell::PictureSide::front, "front 1", ""},
                                                   {shell::PictureSide::back, "back", ""},
                                                   {shell::PictureSide::front, "front 2", ""}};
  EXPECT_EQ(shell::picture_of_side(pictures, shell::CardSide::front)->bytes, "front 2");
  EXPECT_EQ(shell::picture_of_side(pictures, shell::CardSide::back)->bytes, "back");
  const std::vector<shell::RecordPicture> page{{shell::PictureSide::both, "page", ""}};
  EXPECT_EQ(shell::picture_of_side(page, shell::CardSide::back)->bytes, "page");
  EXPECT_FALSE(shell::picture_of_side({}, shell::CardSide::front));
}

}  // namespace
