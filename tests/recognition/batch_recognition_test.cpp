#include "recognition/batch_recognition.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "recognition/file_intake.h"
#include "recognition/ocr_service.h"
#include "recognition/recognition_job.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/records_table.h"
#include "tests/support/local_server.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A picture whose width names it: the service below tells the cards apart
// by the width of the JPEG it receives.
std::string png_of_width(int width) {
  QImage image(width, 30, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

int sent_width(const std::string& body) {
  const std::size_t at = body.find("&image=");
  if (at == std::string::npos) return 0;
  const std::size_t end = body.find('&', at + 7);
  const QByteArray image =
      QByteArray::fromPercentEncoding(QByteArray::fromStdString(body.substr(at + 7, end - at - 7)));
  return QImage::fromData(QByteArray::fromBase64(image), "JPEG").width();
}

// Names come as UTF-8 (u8"..."), as the service sends them.
std::string front_answer(const char8_t* name, const char* number) {
  return utf8(u8R"({"words_result":{"姓名":{"words":")") + utf8(name) +
         utf8(
             u8R"(","location":{"left":2,"top":3,"width":20,"height":5}},"性别":{"words":"男"},)"
             u8R"("民族":{"words":"汉"},"出生":{"words":"19900307"},)"
             u8R"("住址":{"words":"某路1号"},"公民身份号码":{"words":")") +
         number + R"("}},"image_status":"normal"})";
}

std::string back_answer(const char8_t* authority) {
  return utf8(u8R"({"words_result":{"签发机关":{"words":")") + utf8(authority) +
         utf8(
             u8R"(","location":{"left":4,"top":20,"width":30,"height":6}},"签发日期":{"words":"20150302"},"失效日期":{"words":"20250302"}},)"
             u8R"("image_status":"normal"})");
}

constexpr const char* kReversed = R"({"words_result":{},"image_status":"reversed_side"})";

// One card of the folder: its width, the side it shows and the answer for it.
struct Card {
  std::string file;
  int width;
  std::string shows;  // "front", "back", "page" (both sides) or "none"
  std::string answer;
  int delay_ms = 0;
};

class BatchRecognition : public testing::Test {
 protected:
  void SetUp() override {
    shell::mark_records_exported();
    std::string pattern = (fs::temp_directory_path() / "yanming-batch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    server_.on("POST", "/rest/2.0/ocr/v1/idcard",
               [this](const httplib::Request& request, httplib::Response& response) {
                 const int now = ++in_flight_;
                 int seen = most_in_flight_.load();
                 while (now > seen && !most_in_flight_.compare_exchange_weak(seen, now)) {
                 }
                 response.set_content(answer_for(request.body), "application/json");
                 --in_flight_;
               });
    server_.start();
    recognition::set_ocr_base_url_for_tests(server_.url());
    shell::g_access_token = "24.abc";
    controller_ = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
  }
  void TearDown() override {
    wait_for_batch();
    fs::remove_all(folder_);
  }

  std::string answer_for(const std::string& body) {
    const int width = sent_width(body);
    const bool asked_front = body.ends_with("id_card_side=front");
    for (const Card& card : cards_) {
      if (card.width != width) continue;
      if (card.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(card.delay_ms));
      if (card.shows == "none") return card.answer;
      // A page: the answer for the front says a back is there too.
      if (card.shows == "page") {
        if (!asked_front) return back_answer(u8"丙市公安局");
        return card.answer.substr(0, card.answer.size() - 1) +
               R"(,"other_side_card":{"side":"back","location":{"top":9,"left":1,"width":40,"height":20}}})";
      }
      return (card.shows == "front") == asked_front ? card.answer : kReversed;
    }
    return R"({"error_code":216201,"error_msg":"image format error"})";
  }

  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return (folder_ / name).string();
  }
  void write_cards() {
    for (const Card& card : cards_) write(card.file, png_of_width(card.width));
  }

  ui::Window& window() { return controller_->window(); }
  std::string result() { return window().text(shell::编辑框_识别结果); }
  Strings row(int r) {
    Strings cells;
    for (int c = 1; c < shell::kRecordColumns; ++c)
      cells.push_back(window().cell(shell::超级列表框1, r, c));
    return cells;
  }
  // Waits for the batch to end, noting every text the result box shows and
  // the picture box beside it.
  void wait_for_batch() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((recognition::batch_recognition_running() || recognition::running_recognitions() > 0) &&
           std::chrono::steady_clock::now() < deadline) {
      seen_[result()] = window().picture(shell::图片框_图片数据);
      ui::wait_processing_events(5);
    }
    ASSERT_FALSE(recognition::batch_recognition_running()) << "the batch never ended";
  }

  fs::path folder_;
  std::vector<Card> cards_;
  std::map<std::string, std::string> seen_;  // result box text -> picture shown with it
  testsupport::LocalServer server_;
  std::atomic<int> in_flight_{0};
  std::atomic<int> most_in_flight_{0};
  std::unique_ptr<shell::MainWindowController> controller_;
};

TEST_F(BatchRecognition, MixedFolderFilesSidesInNameOrderWhateverOrderAnswersCome) {
  cards_ = {
      {"scan1.png", 41, "front", front_answer(u8"张三", "110101199003071233")},
      {"scan2.png", 42, "back", back_answer(u8"甲市公安局")},  // sent as a front first
      {"scan3.png", 43, "front", front_answer(u8"李四", "110101199003071241"), 400},
      {"scan4.png", 44, "back", back_answer(u8"乙市公安局")},
      {"scan10.png", 50, "none", R"({"words_result":{},"image_status":"non_idcard"})"},
  };
  write_cards();
  write("big.png", std::string(400001, 'x'));
  write("notes.txt", "not a picture");

  // A row from before the batch, selected: the clerk is looking at it, and
  // the batch's backs must not land on it, nor move the selection.
  window().set_checked(shell::高精识别单选框, true);
  window().set_checked(shell::普通识别单选框, false);
  shell::IdCardRecord before;
  before.name = "王五";
  shell::add_record_row(window(), before);
  ASSERT_EQ(window().selected_row(shell::超级列表框1), 0);

  recognition::accept_dropped_files(window(), {folder_.string()});
  wait_for_batch();

  EXPECT_EQ(window().row_count(shell::超级列表框1), 3);
  EXPECT_EQ(row(0)[0], "王五");
  EXPECT_EQ(row(0)[6], "");
  EXPECT_EQ(row(1), (Strings{"张三", "男", "汉", "19900307", "某路1号", "110101199003071233",
                             "甲市公安局", "20150302", "20250302"}));
  EXPECT_EQ(row(2), (Strings{"李四", "男", "汉", "19900307", "某路1号", "110101199003071241",
                             "乙市公安局", "20150302", "20250302"}));
  EXPECT_EQ(window().selected_row(shell::超级列表框1), 0);
  EXPECT_EQ(server_.requests().size(), 7u);  // two reversed sides sent twice
  EXPECT_LE(most_in_flight_.load(), recognition::BATCH_PICTURES_IN_FLIGHT);

  // While the slow third card was out, the last one was read.
  const auto shown = seen_.find("正在批量识别 5/5：scan10.png");
  ASSERT_NE(shown, seen_.end());
  EXPECT_EQ(shown->second, png_of_width(50));
  for (const auto& [text, picture] : seen_) {
    EXPECT_TRUE(text.starts_with("正在批量识别 ") || text.starts_with("批量识别完成")) << text;
  }
  EXPECT_EQ(result(),
            "批量识别完成：完整记录 2 条，只有一面 0 条，失败 2 张。\r\n\r\n失败的文件：\r\n"
            "big.png：文件大于400KB，本软件不支持\r\nscan10.png：图片中没有身份证。\r\n\r\n"
            "另有 1 个文件不是 .jpg 或 .png 图片，没有识别。");
}

TEST_F(BatchRecognition, BackWithoutAFrontAddsARowOfItsOwnAndAFileIsReadOnce) {
  cards_ = {{"a.png", 41, "back", back_answer(u8"甲市公安局")}};
  write_cards();
  window().set_checked(shell::高精识别单选框, true);
  window().set_checked(shell::普通识别单选框, false);
  window().set_checked(shell::国徽单选框, true);
  window().set_checked(shell::个人头像单选框, false);
  // Chosen through the menu item's chooser, as the file and its folder.
  ui::set_file_chooser_answerer([this](const std::string&) {
    return Strings{(folder_ / "a.png").string(), folder_.string()};
  });
  recognition::choose_and_start_batch(window());
  ui::set_file_chooser_answerer(nullptr);
  wait_for_batch();
  ASSERT_EQ(window().row_count(shell::超级列表框1), 1);
  EXPECT_EQ(row(0), (Strings{"", "", "", "", "", "", "甲市公安局", "20150302", "20250302"}));
  EXPECT_EQ(server_.requests().size(), 2u) << "a file dropped beside its folder is read once";
  EXPECT_EQ(window().text(shell::标签_待核对), "1 条记录需要核对");  // 缺少头像面
}

// A page shows both sides: asked for the front, the service says a back is
// there too, and the page becomes one record. A front alone is asked once.
TEST_F(BatchRecognition, APageIsOneRecordAndAFrontAloneIsAskedOnce) {
  cards_ = {{"a.png", 41, "page", front_answer(u8"张三", "110101199003071233")},
            {"b.png", 42, "front", front_answer(u8"李四", "110101199003071241")}};
  write_cards();
  window().set_checked(shell::高精识别单选框, true);
  window().set_checked(shell::普通识别单选框, false);
  recognition::accept_dropped_files(window(), {folder_.string()});
  wait_for_batch();
  ASSERT_EQ(window().row_count(shell::超级列表框1), 2);
  EXPECT_EQ(row(0), (Strings{"张三", "男", "汉", "19900307", "某路1号", "110101199003071233",
                             "丙市公安局", "20150302", "20250302"}));
  EXPECT_EQ(row(1)[0], "李四");
  EXPECT_EQ(row(1)[6], "");
  EXPECT_EQ(window().cell_warning(shell::超级列表框1, 1, 7), "缺少国徽面");
  EXPECT_EQ(server_.requests().size(), 3u);
  // The page keeps both readings' boxes with its one picture.
  const auto boxes_of = [](int row) {
    const auto pictures = shell::records().pictures(*shell::records().id_at(row));
    return pictures.size() == 1 ? pictures[0].field_boxes : "<" + std::to_string(pictures.size());
  };
  EXPECT_EQ(boxes_of(0), utf8(u8R"({"姓名":{"left":2,"top":3,"width":20,"height":5},)"
                              u8R"("签发机关":{"left":4,"top":20,"width":30,"height":6}})"));
  EXPECT_EQ(boxes_of(1), utf8(u8R"({"姓名":{"left":2,"top":3,"width":20,"height":5}})"));
  EXPECT_EQ(result(),
            "批量识别完成：完整记录 1 条，只有一面 1 条，失败 0 张。\r\n\r\n"
            "只有一面的记录：\r\nb.png：缺少国徽面");
}

// Stopping lets the picture in flight be filed and sends nothing more.
TEST_F(BatchRecognition, StopFilesWhatIsInFlightAndSaysWhatWasLeft) {
  for (int i = 1; i <= 5; ++i) {
    cards_.push_back({"card" + std::to_string(i) + ".png", 40 + i, "front",
                      front_answer(u8"张三", "110101199003071233"), 200});
  }
  write_cards();
  window().set_checked(shell::高精识别单选框, true);
  window().set_checked(shell::普通识别单选框, false);
  recognition::accept_dropped_files(window(), {folder_.string()});
  recognition::accept_dropped_files(window(), {folder_.string()});  // refused while running
  EXPECT_EQ(result(), "批量识别正在进行，请等它完成，或在表格的右键菜单中选择“停止批量识别”。");
  recognition::stop_batch_recognition();
  wait_for_batch();
  EXPECT_EQ(window().row_count(shell::超级列表框1), 2);
  EXPECT_EQ(server_.requests().size(), 2u);
  EXPECT_EQ(result(),
            "批量识别已停止：完整记录 0 条，只有一面 2 条，失败 0 张，未识别 3 张。\r\n\r\n"
            "只有一面的记录：\r\ncard1.png：缺少国徽面\r\ncard2.png：缺少国徽面");
  // Two records with one number: the checks say so under the table.
  EXPECT_EQ(window().text(shell::标签_待核对), "2 条记录需要核对");
}

// While the clerk edits a record for correction the batch leaves the result
// box alone; the summary comes in a box of its own.
TEST_F(BatchRecognition, NeverWritesOverARecordBeingCorrected) {
  cards_ = {{"a.png", 41, "front", front_answer(u8"张三", "110101199003071233")}};
  write_cards();
  window().set_checked(shell::高精识别单选框, true);
  window().set_checked(shell::普通识别单选框, false);
  window().set_text(shell::编辑框_识别结果, "姓名：编辑中");
  window().set_disabled(shell::手工修改按钮, false);
  std::vector<std::string> boxes;
  ui::set_message_box_answerer([&](const std::string& text, ui::MessageButtons) {
    boxes.push_back(text);
    return true;
  });
  recognition::accept_dropped_files(window(), {folder_.string()});
  wait_for_batch();
  ui::set_message_box_answerer(nullptr);
  EXPECT_EQ(result(), "姓名：编辑中");
  EXPECT_EQ(boxes, (Strings{"批量识别完成：完整记录 0 条，只有一面 1 条，失败 0 张。\r\n\r\n"
                            "只有一面的记录：\r\na.png：缺少国徽面"}));
}

// Ctrl+V: a picture is recognised as a capture is, copied files as a drop,
// anything else is refused.
TEST_F(BatchRecognition, PasteTakesAPictureOrCopiedFiles) {
  cards_ = {{"a.png", 41, "front", front_answer(u8"张三", "110101199003071233")},
            {"b.png", 42, "front", front_answer(u8"李四", "110101199003071241")}};
  write_cards();
  window().set_checked(shell::高精识别单选框, true);
  window().set_checked(shell::普通识别单选框, false);

  auto* text = new QMimeData;
  text->setText("张三");
  QGuiApplication::clipboard()->setMimeData(text);
  recognition::paste_from_clipboard(window());
  EXPECT_EQ(result(), "剪贴板中没有图片。");

  QGuiApplication::clipboard()->setImage(
      QImage::fromData(QByteArray::fromStdString(png_of_width(41)), "PNG"));
  recognition::paste_from_clipboard(window());
  wait_for_batch();
  ASSERT_EQ(window().row_count(shell::超级列表框1), 1);
  EXPECT_EQ(row(0)[0], "张三");
  EXPECT_EQ(
      QImage::fromData(QByteArray::fromStdString(window().picture(shell::图片框_图片数据))).width(),
      41);

  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile(QString::fromStdString((folder_ / "b.png").string()))});
  QGuiApplication::clipboard()->setMimeData(files);
  recognition::paste_from_clipboard(window());
  wait_for_batch();
  ASSERT_EQ(window().row_count(shell::超级列表框1), 2);
  EXPECT_EQ(row(1)[0], "李四");
  QGuiApplication::clipboard()->clear();
}

TEST_F(BatchRecognition, PicturesHeldInMemoryJoinARunningBatchWhateverTheirSize) {
  cards_ = {
      {"scan1.png", 41, "front", front_answer(u8"张三", "110101199003071233"), 300},
      {"held", 45, "front", front_answer(u8"李四", "110101199003071241")},
  };
  write_cards();
  window().set_checked(shell::高精识别单选框, true);
  window().set_checked(shell::普通识别单选框, false);
  recognition::accept_dropped_files(window(), {folder_.string()});
  ASSERT_TRUE(recognition::batch_recognition_running());

  // A scanner's page, far over the limit of a dropped file, handed over
  // while the folder is being read: it is read after the folder's pictures
  // and the note heads the summary.
  std::string page = png_of_width(45);
  page.resize(page.size() + 500000, '\0');  // PNG ignores what follows its end
  recognition::start_batch_of_pictures(window(), {{utf8(u8"扫描第 1 页"), page}}, "扫描已取消。");
  wait_for_batch();

  ASSERT_EQ(window().row_count(shell::超级列表框1), 2);
  EXPECT_EQ(row(0)[0], "张三");
  EXPECT_EQ(row(1)[0], "李四");
  EXPECT_TRUE(result().starts_with(
      "扫描已取消。\r\n批量识别完成：完整记录 0 条，只有一面 2 条，失败 0 张。"))
      << result();
}

}  // namespace
