#include "recognition/recognition_job.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "platform/codepage.h"
#include "platform/thread.h"
#include "recognition/access_token.h"
#include "recognition/batch_pictures.h"
#include "recognition/file_intake.h"
#include "recognition/ocr_errors.h"
#include "recognition/ocr_service.h"
#include "shell/record_commands.h"
#include "shell/record_export.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/records_table.h"
#include "tests/support/local_server.h"
#include "text/base64.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string url_decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string base64_decode(const std::string& text) {
  const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(text));
  return bytes.toStdString();
}

// The value of one field of a form body.
std::string form_field(const std::string& body, const std::string& name) {
  const std::string key = name + "=";
  std::size_t at = body.rfind(key, 0) == 0 ? 0 : body.find("&" + key);
  if (at == std::string::npos) return "<absent>";
  if (at != 0) ++at;
  const std::size_t start = at + key.size();
  const std::size_t end = body.find('&', start);
  return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A 40×30 picture as PNG bytes, as a dropped file would hold it.
std::string small_png() {
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

const std::string kFrontAnswer = utf8(
    u8R"({"log_id":1,"words_result":{"姓名":{"words":"张三"},"性别":{"words":"男"},)"
    u8R"("民族":{"words":"汉"},"出生":{"words":"19900101"},"住址":{"words":"某省某市某路1号"},)"
    u8R"("公民身份号码":{"words":"11010119900101123X"}},"words_result_num":6})");
const std::string kBackAnswer = utf8(
    u8R"({"words_result":{"签发机关":{"words":"某市公安局"},"签发日期":{"words":"20100101"},)"
    u8R"("失效日期":{"words":"长期"}}})");
const std::string kGeneralFront = utf8(
    u8R"({"words_result":[{"words":"姓名张三"},{"words":"性别男民族汉"},{"words":"出生1990年1月1日"},)"
    u8R"({"words":"住址某省某市"},{"words":"某路1号"},{"words":"公民身份号码11010119900101123X"}],)"
    u8R"("words_result_num":6})");

// MainWindow against a scripted OCR service on 127.0.0.1: each recognition
// request takes the next scripted answer.
class RecognitionJob : public testing::Test {
 protected:
  void SetUp() override {
    shell::mark_records_exported();
    server_.on("POST", "/rest/2.0/ocr/v1/(idcard|general_basic)",
               [this](const httplib::Request&, httplib::Response& response) {
                 std::string answer = "{}";
                 {
                   std::lock_guard lock(mutex_);
                   if (!answers_.empty()) {
                     answer = answers_.front();
                     answers_.pop_front();
                   }
                 }
                 const int arrival = ++arrived_;
                 // "<hold>" answers with the text after it once the test
                 // releases this request.
                 if (answer.starts_with("<hold>")) {
                   while (released_ < arrival)
                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                   answer = answer.substr(6);
                 }
                 // "<delay>" answers late, with the text after it or a front.
                 if (answer.starts_with("<delay>")) {
                   std::this_thread::sleep_for(std::chrono::milliseconds(300));
                   answer = answer.size() > 7 ? answer.substr(7) : kFrontAnswer;
                 }
                 response.set_content(answer, "application/json;charset=utf-8");
               });
    server_.on("POST", "/oauth/2.0/token",
               [this](const httplib::Request& request, httplib::Response& response) {
                 token_requested_ = true;
                 ++token_requests_;
                 while (hold_token_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                 const bool known_client =
                     request.body.find("client_secret=Tz6uYhN3kPq0WbLs7DfRa2GxMc5VjE9o") !=
                         std::string::npos &&
                     !refuse_client_;
                 response.set_content(
                     known_client
                         ? R"({"access_token":")" + issued_token_ +
                               R"(","expires_in":2592000,"scope":"brain_all_scope"})"
                         : R"({"error":"invalid_client","error_description":"unknown client id"})",
                     "application/json");
               });
    server_.start();
    recognition::set_ocr_base_url_for_tests(server_.url());
    recognition::keep_access_token("24.abc", recognition::access_token_generation());
    controller_ = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
  }
  void TearDown() override {
    released_ = 1 << 30;
    wait_for_jobs();
  }

  ui::Window& window() { return controller_->window(); }
  void script(Strings answers) {
    std::lock_guard lock(mutex_);
    answers_.assign(answers.begin(), answers.end());
  }
  void precise(bool on) {
    window().set_checked(shell::高精识别单选框, on);
    window().set_checked(shell::普通识别单选框, !on);
  }
  void side(bool front) {
    window().set_checked(shell::个人头像单选框, front);
    window().set_checked(shell::国徽单选框, !front);
  }
  void wait_for_jobs() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recognition::running_recognitions() > 0 && std::chrono::steady_clock::now() < deadline) {
      ui::wait_processing_events(10);
    }
    ASSERT_EQ(recognition::running_recognitions(), 0) << "a job never ended";
  }
  void recognise() {
    recognition::start_recognition(window(), small_png());
    wait_for_jobs();
  }
  std::string result() { return window().text(shell::编辑框_识别结果); }
  Strings row(int r) {
    Strings cells;
    for (int c = 0; c < shell::kRecordColumns; ++c)
      cells.push_back(window().cell(shell::超级列表框1, r, c));
    return cells;
  }

  // Waits, processing events, until `n` recognition requests have reached
  // the service.
  void wait_for_arrivals(int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (arrived_ < n && std::chrono::steady_clock::now() < deadline)
      ui::wait_processing_events(5);
    ASSERT_GE(arrived_, n) << "the request never reached the service";
  }
  // Lets held requests up to the `n`th answer.
  void release(int n) { released_ = n; }

  testsupport::LocalServer server_;
  std::atomic<int> arrived_{0};
  std::atomic<int> released_{0};
  std::atomic<int> token_requests_{0};
  std::string issued_token_ = "24.abc";
  std::atomic<bool> token_requested_{false};
  std::atomic<bool> hold_token_{false};  // the token answer waits while set
  std::atomic<bool> refuse_client_{false};
  std::mutex mutex_;
  std::deque<std::string> answers_;
  std::unique_ptr<shell::MainWindowController> controller_;
};

TEST_F(RecognitionJob, RequestBodiesCarryTokenPictureAndSideInOrder) {
  precise(true);
  side(true);
  recognise();
  const testsupport::ReceivedRequest request = server_.last_request();
  EXPECT_EQ(request.path, "/rest/2.0/ocr/v1/idcard");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.body.rfind("access_token=24.abc&image=", 0), 0u) << request.body.substr(0, 40);
  EXPECT_EQ(request.body.substr(request.body.size() - 19), "&id_card_side=front");
  const std::string image = form_field(request.body, "image");
  EXPECT_EQ(image.find_first_of("+/="), std::string::npos) << "Base64 specials must be escaped";
  const std::string jpeg = base64_decode(url_decode(image));
  ASSERT_GE(jpeg.size(), 2u);
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  const QImage decoded = QImage::fromData(QByteArray::fromStdString(jpeg), "JPEG");
  EXPECT_EQ(decoded.size(), QSize(40, 30));

  // Neither side chosen still asks for the back; general mode sends no side;
  // an empty token goes out as it is.
  // With neither side a result is shown but files no row.
  window().set_checked(shell::个人头像单选框, false);
  window().set_checked(shell::国徽单选框, false);
  const int rows = window().row_count(shell::超级列表框1);
  const Strings selected = row(rows - 1);
  script({kBackAnswer});
  recognise();
  EXPECT_EQ(form_field(server_.last_request().body, "id_card_side"), "back");
  EXPECT_EQ(window().row_count(shell::超级列表框1), rows);
  EXPECT_EQ(row(rows - 1), selected);
  precise(false);
  recognition::keep_access_token("", recognition::access_token_generation());
  script({kGeneralFront});
  recognise();
  EXPECT_EQ(window().row_count(shell::超级列表框1), rows);
  EXPECT_EQ(row(rows - 1), selected);
  EXPECT_EQ(server_.last_request().path, "/rest/2.0/ocr/v1/general_basic");
  EXPECT_EQ(server_.last_request().body.rfind("access_token=&image=", 0), 0u);
  EXPECT_EQ(form_field(server_.last_request().body, "id_card_side"), "<absent>");
}

TEST_F(RecognitionJob, PreciseFrontThenBackCompletesOneRow) {
  precise(true);
  script({kFrontAnswer, kBackAnswer});
  side(true);
  recognise();
  side(false);
  recognise();
  EXPECT_EQ(window().row_count(shell::超级列表框1), 1);
  EXPECT_EQ(row(0), (Strings{"1", "张三", "男", "汉", "19900101", "某省某市某路1号",
                             "11010119900101123X", "某市公安局", "20100101", "长期"}));
  EXPECT_EQ(result(),
            "姓名：张三\r\n性别：男\r\n民族：汉\r\n出生：19900101\r\n住址：某省某市某路1号\r\n"
            "公民身份号码：11010119900101123X\r\n签发机关：某市公安局\r\n签发日期：20100101\r\n"
            "失效日期：长期");
  EXPECT_FALSE(window().disabled(shell::手工修改按钮));
}

// A failure's message replaces the record in the result box: 修改数据 goes off
// with it, so that pressing it cannot write the message's empty cuts over the
// selected record.
TEST_F(RecognitionJob, AFailureEndsTheCorrectionOfTheRecordItReplaced) {
  precise(true);
  script({kFrontAnswer, kBackAnswer, R"({"error_code":216201})"});
  side(true);
  recognise();
  side(false);
  recognise();
  ASSERT_FALSE(window().disabled(shell::手工修改按钮));
  const Strings filed = row(0);
  recognise();
  EXPECT_NE(result().find("上传的图片格式错误"), std::string::npos) << result();
  EXPECT_TRUE(window().disabled(shell::手工修改按钮));
  EXPECT_EQ(row(0), filed);
}

TEST_F(RecognitionJob, GeneralModeCutsTheRowFromPrintedLines) {
  script({kGeneralFront});
  recognise();
  EXPECT_EQ(row(0), (Strings{"1", "张三", "男", "汉", "1990年1月1日", "某省某市某路1号",
                             "11010119900101123X", "", "", ""}));
}

// The record a recognition files, and the boxes kept with its picture.
struct Filed {
  shell::IdCardRecord record;
  nlohmann::json boxes;
};
Filed last_filed() {
  const int last = shell::records().size() - 1;
  const auto id = shell::records().id_at(last);
  if (!id) return {};
  const auto pictures = shell::records().pictures(*id);
  const std::string boxes = pictures.empty() ? "" : pictures.back().field_boxes;
  return {*shell::records().at(last),
          boxes.empty() ? nlohmann::json() : nlohmann::json::parse(boxes, nullptr, false)};
}

// Both operations are asked for probabilities; each field keeps its lowest
// (general text: the lowest of the lines it was cut from), figures that are
// no probability are not believed, and the identity card's boxes are kept
// inside the 40×30 picture, keyed by the answer's field names.
TEST_F(RecognitionJob, FiguresAndBoxesOfTheAnswerAreKeptWithTheRecord) {
  precise(true);
  side(true);
  script({utf8(
      u8R"({"words_result":{)"
      u8R"("姓名":{"words":"卢德","probability":{"average":0.5,"min":0,"variance":0.2},)"
      u8R"("location":{"left":5,"top":4,"width":10,"height":6}},)"
      u8R"("性别":{"words":"男","probability":{"average":0.99,"min":0.99}},)"
      u8R"("民族":{"words":"汉","probability":{"min":"0.2"}},)"
      u8R"("出生":{"words":"19900101","probability":{"min":1.5}},)"
      u8R"("住址":{"words":"某省某市某路1号","location":{"left":30,"top":-3,"width":25,"height":40}},)"
      u8R"("公民身份号码":{"words":"11010119900101123X","probability":{"min":-0.1},)"
      u8R"("location":{"left":50,"top":31,"width":9,"height":9}}}})")});
  recognise();
  ASSERT_EQ(window().row_count(shell::超级列表框1), 1) << result();
  const Filed front = last_filed();
  EXPECT_EQ(front.record.name, "卢德");
  EXPECT_EQ(front.record.lowest_probability, (shell::FieldProbabilities{.name = 0.0, .sex = 0.99}));
  EXPECT_EQ(form_field(server_.last_request().body, "probability"), "true");
  EXPECT_EQ(front.boxes,
            nlohmann::json::parse(utf8(u8R"({"姓名":{"left":5,"top":4,"width":10,"height":6},)"
                                       u8R"("住址":{"left":30,"top":0,"width":10,"height":30}})")))
      << "the number's box lies wholly outside the picture";

  precise(false);
  script(
      {utf8(u8R"({"words_result":[{"words":"姓名张三","probability":{"min":0.97}},)"
            u8R"({"words":"性别男民族汉","probability":{"min":0.9}},{"words":"出生1990年1月1日"},)"
            u8R"({"words":"住址某省某市","probability":{"min":0.8}},)"
            u8R"({"words":"某路1号","probability":{"min":0.6}},)"
            u8R"({"words":"公民身份号码11010119900101123X","probability":{"min":0.95}}]})")});
  recognise();
  const Filed general = last_filed();
  EXPECT_EQ(general.record.address, "某省某市某路1号");
  EXPECT_EQ(general.record.lowest_probability,
            (shell::FieldProbabilities{
                .name = 0.97, .sex = 0.9, .ethnicity = 0.9, .address = 0.6, .id_number = 0.95}))
      << "the birth date's line came without a figure";
  EXPECT_EQ(form_field(server_.last_request().body, "probability"), "true");
  EXPECT_TRUE(general.boxes.is_null()) << "general text gives no field boxes";
}

TEST_F(RecognitionJob, BackSideWithEmptyTableKeepsTheLabelledLines) {
  precise(true);
  side(false);
  script({kBackAnswer});
  recognise();
  EXPECT_EQ(window().row_count(shell::超级列表框1), 0);
  EXPECT_EQ(result(),
            "请对照图片核对以下文字信息，如需修改，请右击该项，选择修改选中项。\r\n\r\n"
            "签发机关：某市公安局\r\n签发日期：20100101\r\n失效日期：长期\r\n");
}

struct FailureCase {
  const char* what;
  std::string answer;
  std::string shown;
};

TEST_F(RecognitionJob, FailuresAreShownAndNeverFiledAsRecords) {
  const std::string prefix = "没有识别到文本!\r\n产生原因:";
  const FailureCase cases[] = {
      {"listed id card error", R"({"error_code":216633,"error_msg":"recognize id card error"})",
       prefix + "识别身份证错误，出现此问题的原因一般为：您上传了非身份证图片或您上传的身份证图片不"
                "完整"},
      {"listed parameter error", R"({"error_code":100,"error_msg":"Invalid parameter"})",
       prefix + "无效的access_token参数，请检查后重新尝试"},
      {"unlisted code with message", R"({"error_code":999,"error_msg":"quota gone"})",
       prefix + "quota gone"},
      {"unlisted code alone", R"({"error_code":5})", prefix + "识别服务返回了错误码5"},
      {"not JSON", "<html>502 Bad Gateway</html>", prefix + "识别服务返回了无法识别的结果。"},
      {"an empty body", "", prefix + "识别服务返回了无法识别的结果。"},
      {"a JSON array", "[]", prefix + "识别服务返回了无法识别的结果。"},
      {"a JSON string", R"("Service Unavailable")", prefix + "识别服务返回了无法识别的结果。"},
  };
  // A front already filed and selected, the back side chosen: a failure must
  // neither add a row nor complete or blank the selected one.
  precise(true);
  side(true);
  script({kFrontAnswer});
  recognise();
  ASSERT_EQ(window().row_count(shell::超级列表框1), 1);
  window().select_row(shell::超级列表框1, 0);
  const Strings filed = row(0);
  side(false);
  for (bool precise_mode : {true, false}) {
    precise(precise_mode);
    for (const FailureCase& c : cases) {
      script({c.answer});
      recognise();
      EXPECT_EQ(result(), c.shown) << c.what;
      EXPECT_EQ(window().row_count(shell::超级列表框1), 1) << c.what;
      EXPECT_EQ(row(0), filed) << c.what;
    }
  }
}

// The identity-card operation answers normally for a picture it cannot read
// as the side asked for and says why in image_status.
TEST_F(RecognitionJob, ImageStatusOtherThanNormalFilesNoRowAndSaysWhy) {
  const std::string prefix = "没有识别到文本!\r\n产生原因:";
  const auto with_status = [](const std::string& answer, const char* status) {
    return answer.substr(0, answer.size() - 1) + R"(,"image_status":")" + status + "\"}";
  };
  const struct {
    const char* status;
    std::string shown;  // empty: filed
  } cases[] = {
      {"reversed_side", prefix + "图片是身份证的另一面，请选择正确的选面后重试。"},
      {"non_idcard", prefix + "图片中没有身份证。"},
      {"over_exposure", prefix + "图片无法识别（over_exposure）。"},
      // too blurred for any field: taken again, not filed as an empty record
      {"blurred", prefix + "图片太模糊，无法识别，请重新拍摄。"},
      {"normal", ""},
  };
  precise(true);
  side(true);
  int rows = 0;
  for (const auto& c : cases) {
    // A refused answer still carries an empty words_result, as the cloud's does.
    script({c.shown.empty() ? with_status(kFrontAnswer, c.status)
                            : with_status(R"({"words_result":{}})", c.status)});
    recognise();
    if (!c.shown.empty()) {
      EXPECT_EQ(result(), c.shown) << c.status;
    } else {
      ++rows;
      EXPECT_EQ(result().rfind("姓名：张三", 0), 0u) << c.status;
    }
    EXPECT_EQ(window().row_count(shell::超级列表框1), rows) << c.status;
  }

  // Blurred: filed, and the warning stays above the labelled text, where a
  // correction does not read it.
  script({with_status(kFrontAnswer, "blurred")});
  recognise();
  ASSERT_EQ(window().row_count(shell::超级列表框1), rows + 1);
  EXPECT_EQ(row(rows)[1], "张三");
  EXPECT_EQ(result().rfind("图片较模糊，请仔细核对。\r\n姓名：张三\r\n", 0), 0u) << result();
  // With no row to show, the hint stays and the warning follows it.
  window().select_row(shell::超级列表框1, -1);
  side(false);
  script({with_status(kBackAnswer, "blurred")});
  recognise();
  EXPECT_EQ(result(),
            "请对照图片核对以下文字信息，如需修改，请右击该项，选择修改选中项。\r\n"
            "图片较模糊，请仔细核对。\r\n\r\n"
            "签发机关：某市公安局\r\n签发日期：20100101\r\n失效日期：长期\r\n");
}

// The picture decides what it is: general text of the other side, or of no
// card, and an answer with not one field read, file nothing and say why.
TEST_F(RecognitionJob, OtherSideNoCardOrNoFieldReadFilesNothing) {
  const std::string prefix = "没有识别到文本!\r\n产生原因:";
  const std::string other_side = prefix + "图片是身份证的另一面，请选择正确的选面后重试。";
  const std::string nothing_read = prefix + "没有读出身份证上的任何文字，请重新拍摄或扫描。";
  const std::string general_back = utf8(
      u8R"({"words_result":[{"words":"中华人民共和国"},{"words":"居民身份证"},)"
      u8R"({"words":"签发机关某县公安局"},{"words":"有效期限2010.01.01-长期"}]})");
  const struct {
    const char* what;
    bool precise;
    bool front;
    std::string answer;
    std::string shown;
  } cases[] = {
      {"general, front chosen, a back", false, true, general_back, other_side},
      {"general, back chosen, a front", false, false, kGeneralFront, other_side},
      {"general, no caption", false, true,
       utf8(u8R"({"words_result":[{"words":"发票"},{"words":"金额100元"}]})"),
       prefix + "图片中没有身份证。"},
      {"precise front, nothing read", true, true, R"({"words_result":{},"image_status":"normal"})",
       nothing_read},
      {"precise back, nothing read", true, false,
       utf8(u8R"({"words_result":{"签发机关":{"words":""}},"image_status":"normal"})"),
       nothing_read},
  };
  // One complete row, selected: a back side would complete it.
  precise(true);
  script({kFrontAnswer, kBackAnswer});
  side(true);
  recognise();
  side(false);
  recognise();
  const Strings complete = row(0);
  for (const auto& c : cases) {
    precise(c.precise);
    side(c.front);
    script({c.answer});
    recognise();
    EXPECT_EQ(result(), c.shown) << c.what;
    EXPECT_EQ(window().row_count(shell::超级列表框1), 1) << c.what;
    EXPECT_EQ(row(0), complete) << c.what;
  }
  // The right side in general mode completes the row.
  precise(false);
  side(false);
  script({general_back});
  recognise();
  EXPECT_EQ(row(0)[7], "某县公安局");
}

TEST_F(RecognitionJob, NoConnectionIsSaidAndAddsNoRow) {
  recognition::set_ocr_base_url_for_tests("http://127.0.0.1:" +
                                          std::to_string(testsupport::unused_port()));
  recognise();
  EXPECT_EQ(result(), "没有识别到文本!\r\n产生原因:无法连接识别服务，请检查网络连接后重试。");
  EXPECT_EQ(window().row_count(shell::超级列表框1), 0);
}

// kFrontAnswer for another person.
std::string front_answer_for(const char8_t* name, const std::string& number) {
  std::string answer = kFrontAnswer;
  answer.replace(answer.find(utf8(u8"张三")), utf8(u8"张三").size(), utf8(name));
  answer.replace(answer.find("11010119900101123X"), 18, number);
  return answer;
}

// What the clerk does while a recognition waits for its answer: the answer
// is held by the service until the action is done (or, for a question box,
// while the box is open), then the job files it.
TEST_F(RecognitionJob, UserActionsWhileAJobIsInFlight) {
  const std::string li_si = front_answer_for(u8"李四", "110101199001012345");
  const std::string wang_wu = front_answer_for(u8"王五", "110101199001015678");
  const std::string li_si_shown =
      "姓名：李四\r\n性别：男\r\n民族：汉\r\n出生：19900101\r\n住址：某省某市某路1号\r\n"
      "公民身份号码：110101199001012345";
  // Answers a question box with `ok` after letting the held job file its
  // answer while the box is open.
  auto answer_after_the_job = [this](bool ok) {
    ui::set_message_box_answerer([this, ok](const std::string&, ui::MessageButtons) {
      release(arrived_);
      wait_for_jobs();
      return ok;
    });
  };
  const struct {
    const char* what;
    std::vector<const char*> rows_before;  // names of complete rows; the first is selected
    bool back_side;
    std::function<void()> action;
    Strings names_after;          // column 1 of every row afterwards
    std::string issuer_of_first;  // column 7 of row 0 afterwards
    std::string shown;            // the result box afterwards
  } cases[] = {
      {"switch to the back side", {}, false, [this] { side(false); }, {"李四"}, "", li_si_shown},
      {"switch to general mode", {}, false, [this] { precise(false); }, {"李四"}, "", li_si_shown},
      {"select another row during a back side",
       {"张三", "王五"},
       true,
       [this] { window().select_row(shell::超级列表框1, 1); },
       {"张三", "王五"},
       "某市公安局",
       "姓名：王五\r\n性别：男\r\n民族：汉\r\n出生：1990\r\n住址：某地\r\n公民身份号码：1\r\n"
       "签发机关：旧局\r\n签发日期：1\r\n失效日期：2"},
      {"delete the selected row, OK",
       {"张三"},
       false,
       [&] {
         answer_after_the_job(true);
         shell::delete_selected_records(window());
       },
       {"李四"},
       "",
       li_si_shown},
      {"delete the selected row, Cancel",
       {"张三"},
       false,
       [&] {
         answer_after_the_job(false);
         shell::delete_selected_records(window());
       },
       {"张三", "李四"},
       "旧局",
       li_si_shown},
      {"correct the selected row",
       {"张三"},
       false,
       [&] {
         shell::show_selected_record(window());
         std::string edited = window().text(shell::编辑框_识别结果);
         edited.replace(edited.find("张三"), std::string("张三").size(), "赵六");
         window().set_text(shell::编辑框_识别结果, edited);
         answer_after_the_job(true);
         shell::correct_selected_record(window());
       },
       {"赵六", "李四"},
       "旧局",
       li_si_shown},
      {"start a second job",
       {},
       false,
       [&] {
         script({"<hold>" + wang_wu});
         recognition::start_recognition(window(), small_png());
         wait_for_arrivals(2);
       },
       {"李四", "王五"},
       "",
       ""},
      // Closing MainWindow ends the program (the exit test below); here the
      // window is closed and destroyed, a fresh one takes its place, and the
      // answer must reach neither.
      {"close the window",
       {},
       false,
       [this] {
         window().close();
         controller_ = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
       },
       {},
       "",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller_ = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
    arrived_ = 0;
    released_ = 0;
    for (const char* name : c.rows_before) {
      shell::IdCardRecord record{"", name, "男", "汉", "1990", "某地", "1", "旧局", "1", "2"};
      shell::complete_record_row(window(), shell::add_record_row(window(), record), record);
    }
    shell::mark_records_exported();
    if (!c.rows_before.empty()) window().select_row(shell::超级列表框1, 0);
    precise(true);
    side(!c.back_side);
    script({"<hold>" + (c.back_side ? kBackAnswer : li_si)});
    recognition::start_recognition(window(), small_png());
    wait_for_arrivals(1);
    c.action();
    release(1 << 30);
    wait_for_jobs();
    ui::set_message_box_answerer(nullptr);

    ASSERT_EQ(window().row_count(shell::超级列表框1), static_cast<int>(c.names_after.size()));
    ASSERT_EQ(shell::records().size(), static_cast<int>(c.names_after.size()));
    Strings names;
    for (int r = 0; r < static_cast<int>(c.names_after.size()); ++r) names.push_back(row(r)[1]);
    const bool two_jobs = std::string(c.what) == "start a second job";
    if (two_jobs) std::sort(names.begin(), names.end());  // either may answer first
    EXPECT_EQ(names, c.names_after);
    if (!c.names_after.empty()) {
      EXPECT_EQ(row(0)[7], c.issuer_of_first);
    }
    // With two jobs the one that answered last shows its own, selected row.
    const int selected = window().selected_row(shell::超级列表框1);
    EXPECT_EQ(result(), two_jobs ? shell::format_record_text(
                                       *shell::records().find(*shell::records().id_at(selected)))
                                 : c.shown);
    if (c.back_side) {
      EXPECT_EQ(row(1)[7], "旧局") << "the row selected later is untouched";
    }
  }
}

// Reads each whole request, then sends fixed answer bytes and ends the
// connection: closed, or reset (RST) when `reset`. For answers that break off
// in ways a full server will not produce.
class RawAnswerServer {
 public:
  RawAnswerServer(std::string answer, bool reset) : answer_(std::move(answer)), reset_(reset) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 8) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawAnswerServer() {
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void serve() {
    for (;;) {
      const int connection = ::accept(socket_, nullptr, nullptr);
      if (connection < 0) return;
      read_request(connection);
      ::send(connection, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      if (reset_) {
        const linger abort_on_close{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
      }
      ::close(connection);
    }
  }
  static void read_request(int connection) {
    std::string request;
    char buffer[65536];
    std::size_t needed = std::string::npos;
    while (needed == std::string::npos || request.size() < needed) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      request.append(buffer, static_cast<std::size_t>(got));
      const std::size_t head_end = request.find("\r\n\r\n");
      if (needed == std::string::npos && head_end != std::string::npos) {
        const std::size_t at = request.find("Content-Length: ");
        const std::size_t body = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
        needed = head_end + 4 + body;
      }
    }
  }

  std::string answer_;
  bool reset_;
  int socket_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Only a whole answer with a success status and the words of its operation
// is a result; everything else says why and files no row.
TEST_F(RecognitionJob, AnswersThatAreNoResultFileNoRow) {
  const std::string prefix = "没有识别到文本!\r\n产生原因:";
  const std::string no_connection = prefix + "无法连接识别服务，请检查网络连接后重试。";
  const std::string unrecognised = prefix + "识别服务返回了无法识别的结果。";
  auto answer = [](const std::string& status, const std::string& body, int declared = -1) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(declared < 0 ? body.size() : static_cast<std::size_t>(declared)) +
           "\r\nConnection: close\r\n\r\n" + body;
  };
  const std::string partial = utf8(u8R"({"words_result":{"姓名":{"words":"张三"})");
  const struct {
    const char* what;
    bool precise;
    std::string answer;
    bool reset;
    std::string shown;
  } cases[] = {
      {"reset in the middle of the body", true, answer("200 OK", partial, 4000), true,
       no_connection},
      {"closed short of its declared length", true, answer("200 OK", partial, 4000), false,
       no_connection},
      {"500 with a listed error code", true,
       answer("500 Internal Server Error", R"({"error_code":216633,"error_msg":"x"})"), false,
       prefix + "识别身份证错误，出现此问题的原因一般为：您上传了非身份证图片或您上传的身份证图片不"
                "完整"},
      {"500 with an empty result", true,
       answer("500 Internal Server Error", R"({"words_result":{}})"), false,
       prefix + "识别服务返回了错误（HTTP 状态码 500）。"},
      {"404 without a body", false, answer("404 Not Found", ""), false,
       prefix + "识别服务返回了错误（HTTP 状态码 404）。"},
      {"200 with an empty object", true, answer("200 OK", "{}"), false, unrecognised},
      {"200 with a whole result and a NUL byte after it", true,
       answer("200 OK", partial + "}}" + std::string(1, '\0') + "garbage"), false, unrecognised},
      {"200 general text with an object of words", false,
       answer("200 OK", R"({"words_result":{}})"), false, unrecognised},
      {"200 identity card with an array of words", true, answer("200 OK", R"({"words_result":[]})"),
       false, unrecognised},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawAnswerServer raw(c.answer, c.reset);
    recognition::set_ocr_base_url_for_tests(raw.url());
    precise(c.precise);
    side(true);
    recognise();
    EXPECT_EQ(result(), c.shown);
    EXPECT_EQ(window().row_count(shell::超级列表框1), 0);
    EXPECT_EQ(shell::records().size(), 0);
  }
}

// A token expires during a long day: the job fetches a new one once and asks
// again; a second refusal is shown.
TEST_F(RecognitionJob, ExpiredTokenIsRenewedOnce) {
  const struct {
    const char* what;
    Strings answers;
    int rows;
    std::string shown_start;
  } cases[] = {
      {"110, then a result",
       {R"({"error_code":110,"error_msg":"Access token invalid"})", kFrontAnswer},
       1,
       "姓名：张三"},
      {"111, then a result",
       {R"({"error_code":111,"error_msg":"Access token expired"})", kFrontAnswer},
       1,
       "姓名：张三"},
      {"110 twice",
       {R"({"error_code":110})", R"({"error_code":110})"},
       0,
       "没有识别到文本!\r\n产生原因:access_token无效"},
  };
  precise(true);
  side(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    controller_ = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
    precise(true);
    recognition::keep_access_token("24.old", recognition::access_token_generation());
    issued_token_ = "24.new";
    token_requests_ = 0;
    server_.clear_requests();
    script(c.answers);
    recognise();
    EXPECT_EQ(token_requests_, 1);
    EXPECT_EQ(window().row_count(shell::超级列表框1), c.rows);
    EXPECT_EQ(result().substr(0, c.shown_start.size()), c.shown_start);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);  // recognition, token, recognition
    EXPECT_EQ(form_field(requests[0].body, "access_token"), "24.old");
    EXPECT_EQ(requests[1].path, "/oauth/2.0/token");
    EXPECT_EQ(form_field(requests[2].body, "access_token"), "24.new");
    EXPECT_EQ(recognition::access_token(), "24.new") << "later jobs use the new token";
  }
}

// Rare name characters: 䶮 is a GB18030 character GBK lacks, 𠮷 a four-byte
// one. From the answer through the result box, a correction and both exports
// they keep their bytes (the literals here are GB18030 bytes).
TEST_F(RecognitionJob, NamesOutsideGbkSurviveCorrectionAndExport) {
  precise(true);
  side(true);
  script({front_answer_for(u8"王䶮", "110101199001012345"),
          front_answer_for(u8"𠮷大", "110101199001015678")});
  recognise();
  EXPECT_EQ(result().substr(0, 10), "姓名：王䶮");
  recognise();
  ASSERT_EQ(window().row_count(shell::超级列表框1), 2);
  EXPECT_EQ(row(1)[1], "𠮷大");

  window().select_row(shell::超级列表框1, 0);
  shell::show_selected_record(window());
  std::string edited = window().text(shell::编辑框_识别结果);
  edited.replace(edited.find("某省某市某路1号"), std::string("某省某市某路1号").size(), "䶮𠮷路");
  window().set_text(shell::编辑框_识别结果, edited);
  ui::set_message_box_answerer([](const std::string&, ui::MessageButtons) { return true; });
  shell::correct_selected_record(window());
  EXPECT_EQ(row(0)[1], "王䶮");
  EXPECT_EQ(row(0)[5], "䶮𠮷路");

  const fs::path folder =
      fs::temp_directory_path() / ("yanming-rare-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  ui::set_message_box_answerer([](const std::string&, ui::MessageButtons) { return false; });
  const shell::ExportPlace place{folder.string(), {2024, 3, 5, 14, 7, 9}};
  const std::string text_path = shell::export_records_text(window(), place);
  const std::string csv_path = shell::export_records_csv(window(), place);
  ui::set_message_box_answerer(nullptr);
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(text_path),
            "姓名|性别|民族|出生日期|住址|身份证号码|签发机关|有效期始|有效期止\r\n"
            "王䶮|男|汉|19900101|䶮𠮷路|110101199001012345|||\r\n"
            "𠮷大|男|汉|19900101|某省某市某路1号|110101199001015678|||\r\n");
  EXPECT_EQ(
      read(csv_path),
      "\"姓名\",\"性别\",\"民族\",\"出生日期\",\"住址\",\"身份证号码\",\"签发机关\","
      "\"签发日期\",\"失效日期\"\r\n"
      "\"王䶮\",\"男\",\"汉\",\"19900101\",\"䶮𠮷路\",\"'110101199001012345\",\"\",\"\",\"\"\r\n"
      "\"𠮷大\",\"男\",\"汉\",\"19900101\",\"某省某市某路1号\",\"'110101199001015678\",\"\","
      "\"\",\"\"\r\n");
  EXPECT_NE(read(text_path).find("\xCD\xF5\xFE\x9F"), std::string::npos) << "王䶮 in GB18030";
  EXPECT_NE(read(csv_path).find("\x95\x34\xB2\x35"), std::string::npos) << "𠮷 in GB18030";
  fs::remove_all(folder);
}

TEST_F(RecognitionJob, TwoJobsAtOnceBothFileTheirOwnRows) {
  std::string other = kFrontAnswer;
  other.replace(other.find(utf8(u8"张三")), utf8(u8"张三").size(), utf8(u8"李四"));
  other.replace(other.find("11010119900101123X"), 18, "110101199001012345");
  precise(true);
  script({"<delay>", "<delay>" + other});
  recognition::start_recognition(window(), small_png());
  recognition::start_recognition(window(), small_png());
  wait_for_jobs();
  ASSERT_EQ(window().row_count(shell::超级列表框1), 2);
  // Which job answers first is open; each row must hold one answer whole.
  std::vector<Strings> filed = {{row(0)[1], row(0)[6]}, {row(1)[1], row(1)[6]}};
  std::vector<Strings> answered = {{"张三", "11010119900101123X"}, {"李四", "110101199001012345"}};
  std::sort(filed.begin(), filed.end());
  std::sort(answered.begin(), answered.end());
  EXPECT_EQ(filed, answered);
}

TEST_F(RecognitionJob, TokenAtStartUp) {
  EXPECT_EQ(recognition::fetch_access_token(window()), "24.abc");
  EXPECT_EQ(server_.last_request().body,
            "grant_type=client_credentials&client_id=Hn2TpLwq9RzKcVd4XmJe8sBf"
            "&client_secret=Tz6uYhN3kPq0WbLs7DfRa2GxMc5VjE9o");
  const std::string lines =
      "软件支持拖放，图片格式为.jpg和.png,不能大于400KB！\r\n\r\n"
      "软件数据可以导出为.txt、.csv和.xlsx三种格式！\r\n\r\n"
      "软件使用本机离线识别服务，图片只在本机识别，没有每日次数限制。\r\n\r\n";
  EXPECT_EQ(result(), "文字识别初始化完毕！\r\n\r\n" + lines);
  EXPECT_FALSE(window().disabled(shell::按钮_截图));

  refuse_client_ = true;
  EXPECT_EQ(recognition::fetch_access_token(window()), "") << "an OAuth error carries no token";
  EXPECT_EQ(result(), "文字识别初始化失败，请检查网络连接后重新启动软件！\r\n\r\n" + lines);

  recognition::set_ocr_base_url_for_tests("http://127.0.0.1:" +
                                          std::to_string(testsupport::unused_port()));
  EXPECT_EQ(recognition::fetch_access_token(window()), "");
  EXPECT_EQ(result(), "文字识别初始化失败，请检查网络连接后重新启动软件！\r\n\r\n" + lines);
  EXPECT_FALSE(window().disabled(shell::按钮_截图));
}

// The last start-up line names the service actually in use: the cloud's
// daily quota is no truth about a service on this machine or an office's.
TEST(StartUpLines, NameTheServiceInUse) {
  const struct {
    const char* url;
    std::string line;
  } cases[] = {
      {"https://aip.baidubce.com",
       "软件调用的是百度文字识别，每日有免费次数限制，用完请明天趁早来^_^"},
      {"http://127.0.0.1:17890", "软件使用本机离线识别服务，图片只在本机识别，没有每日次数限制。"},
      {"http://localhost:8080", "软件使用本机离线识别服务，图片只在本机识别，没有每日次数限制。"},
      {"https://ocr.office.example:8443",
       "软件调用的是 ocr.office.example 上的识别服务，图片经网络送到该服务识别。"},
      {"https://baidubce.com.example.org",
       "软件调用的是 baidubce.com.example.org 上的识别服务，图片经网络送到该服务识别。"},
  };
  for (const auto& c : cases) EXPECT_EQ(recognition::service_in_use_line(c.url), c.line) << c.url;
}

TEST_F(RecognitionJob, CaptureButtonIsDisabledWhileTheTokenIsAwaited) {
  // The request runs in the background, as at start-up, so that this (UI)
  // thread can look at the window while the service holds the answer back.
  hold_token_ = true;
  recognition::show_token_awaited(window());
  platform::run_in_background(
      [] { return recognition::request_access_token(); },
      [this](const std::string& token) { recognition::show_token_outcome(window(), token); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!token_requested_ && std::chrono::steady_clock::now() < deadline)
    ui::wait_processing_events(10);
  ui::wait_processing_events(10);
  EXPECT_TRUE(token_requested_);
  EXPECT_TRUE(window().disabled(shell::按钮_截图));
  EXPECT_EQ(result(), "文字识别正在初始化……");
  hold_token_ = false;
  while (window().disabled(shell::按钮_截图) &&
         std::chrono::steady_clock::now() < deadline + std::chrono::seconds(10))
    ui::wait_processing_events(10);
  EXPECT_FALSE(window().disabled(shell::按钮_截图));
}

class DroppedFiles : public RecognitionJob {
 protected:
  void SetUp() override {
    RecognitionJob::SetUp();
    folder_ = fs::temp_directory_path() / ("yanming-drop-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    RecognitionJob::TearDown();
    fs::remove_all(folder_);
  }
  std::string file(const std::string& name, std::size_t size) {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path.string();
  }
  fs::path folder_;
};

TEST_F(DroppedFiles, ExtensionAndSizeDecideWhatIsRecognised) {
  struct Drop {
    std::string paths;
    const char* shown;  // nullptr: accepted and recognised
  };
  const std::string refused_type = "软件不支持您拖入的文件类型！";
  const std::string too_large = "您拖入的文件大于400KB，本软件不支持！";
  const Drop drops[] = {
      {file("x.png", 400000), nullptr},
      {file("scan.back.jpg", 10), nullptr},
      {file("y.png", 400001), too_large.c_str()},
      {file("x.JPG", 10), refused_type.c_str()},
      {file("x.jpeg", 10), refused_type.c_str()},
      {file("x.bmp", 10), refused_type.c_str()},
      {(folder_ / "my.pics" / "scan").string(), refused_type.c_str()},
      {file("a.jpg", 10) + "\r\n" + file("b.jpg", 10) + "\r\n", refused_type.c_str()},
      {(folder_ / "missing.png").string(), too_large.c_str()},
  };
  for (const Drop& drop : drops) {
    script({R"({"error_code":216201})"});
    window().set_picture(shell::图片框_图片数据, "previous");
    recognition::accept_dropped_file(window(), drop.paths);
    if (drop.shown) {
      EXPECT_EQ(result(), drop.shown) << drop.paths;
      EXPECT_EQ(window().picture(shell::图片框_图片数据), "previous") << drop.paths;
      EXPECT_EQ(recognition::running_recognitions(), 0) << drop.paths;
    } else {
      wait_for_jobs();
      EXPECT_EQ(window().picture(shell::图片框_图片数据).size(), fs::file_size(drop.paths));
      EXPECT_NE(result().find("上传的图片格式错误"), std::string::npos) << drop.paths;
    }
  }
}

// A phone's photo over 400,000 bytes: refused as always unless the clerk
// chose to have large pictures scaled down; then what is sent fits the
// limit, still a whole picture, and a large file that is no picture is said
// to be one that cannot be scaled down. Batches follow the same choice.
TEST_F(DroppedFiles, LargePicturesAreScaledDownOnlyWhenChosen) {
  // Gradients with fine grain, as a photo has: far over the limit at high
  // quality, yet a readable size once scaled down.
  QImage photo(2400, 1600, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) {
      const int grain = (x * 7919 + y * 104729) % 23;
      photo.setPixel(x, y, qRgb((x / 10 + grain) % 256, (y / 7 + grain) % 256, (x + y) / 16 % 256));
    }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(photo.save(&buffer, "JPEG", 95));
  const fs::path photo_path = folder_ / "phone.jpg";
  std::ofstream(photo_path, std::ios::binary) << bytes.toStdString();
  ASSERT_GT(fs::file_size(photo_path), recognition::MAX_PICTURE_FILE_BYTES);
  const std::string not_a_picture = file("big.png", 500000);
  const std::string too_large = "您拖入的文件大于400KB，本软件不支持！";

  recognition::downscale_large_pictures(false);
  for (const std::string& path : {photo_path.string(), not_a_picture}) {
    recognition::accept_dropped_file(window(), path);
    EXPECT_EQ(result(), too_large) << path;
    EXPECT_EQ(recognition::running_recognitions(), 0) << path;
  }
  EXPECT_EQ(recognition::collect_batch_pictures({photo_path.string()}).refused.size(), 1u);

  recognition::downscale_large_pictures(true);
  precise(true);
  // The service's boxes are in the picture it was sent.
  script(
      {utf8(u8R"({"words_result":{"姓名":{"words":"张三",)"
            u8R"("location":{"left":100,"top":50,"width":200,"height":40}}}})")});
  recognition::accept_dropped_file(window(), photo_path.string());
  wait_for_jobs();
  EXPECT_EQ(window().row_count(shell::超级列表框1), 1) << result();
  const std::string sent =
      base64_decode(url_decode(form_field(server_.last_request().body, "image")));
  EXPECT_LE(sent.size(), recognition::MAX_PICTURE_FILE_BYTES);
  const QImage received = QImage::fromData(QByteArray::fromStdString(sent), "JPEG");
  EXPECT_LT(received.width(), photo.width());
  EXPECT_NEAR(double(received.width()) / received.height(), 1.5, 0.01) << "shape kept";
  // ... and kept in the picture the clerk dropped.
  const auto pictures = shell::records().pictures(*shell::records().id_at(0));
  ASSERT_EQ(pictures.size(), 1u);
  const auto box = nlohmann::json::parse(pictures[0].field_boxes, nullptr, false)[utf8(u8"姓名")];
  const double scale = double(photo.width()) / received.width();
  EXPECT_NEAR(box.value("left", -1), 100 * scale, 1);
  EXPECT_NEAR(box.value("top", -1), 50 * scale, 1);
  EXPECT_NEAR(box.value("width", -1), 200 * scale, 1);
  EXPECT_NEAR(box.value("height", -1), 40 * scale, 1);
  EXPECT_EQ(recognition::collect_batch_pictures({photo_path.string()}).pictures.size(), 1u);

  const std::size_t requests = server_.requests().size();
  recognition::accept_dropped_file(window(), not_a_picture);
  wait_for_jobs();
  EXPECT_NE(result().find("无法缩小到400KB以内"), std::string::npos) << result();
  EXPECT_EQ(server_.requests().size(), requests) << "nothing sent";
  recognition::downscale_large_pictures(false);
}

TEST_F(DroppedFiles, AcceptedDropShowsTheSizeBeforeTheJobStarts) {
  // The size line is written on the UI thread before the job's first step,
  // which cannot run until this thread processes events again.
  const std::string path = file("card.jpg", 123456);
  recognition::accept_dropped_file(window(), path);
  EXPECT_EQ(result(), "123456");
  wait_for_jobs();
}

TEST(OcrErrorMessage, ExactTextCodesOnly) {
  EXPECT_EQ(recognition::ocr_error_message("17").value_or(""),
            std::string(recognition::OCR_ERROR_PREFIX) + "每天请求量超限额");
  EXPECT_EQ(recognition::ocr_error_message("282003").value_or(""),
            std::string(recognition::OCR_ERROR_PREFIX) + "{参数名} 请求参数缺失");
  EXPECT_EQ(
      recognition::ocr_error_message("1").value_or(""),
      std::string(recognition::OCR_ERROR_PREFIX) +
          "服务器内部错误，请再次请求， 如果持续出现此类错误，请通过QQ群（224994340）或工单联系"
          "技术支持团队。");
  for (const char* unlisted : {"5", "15", " 17", "17.0", "", "0110"}) {
    EXPECT_FALSE(recognition::ocr_error_message(unlisted).has_value()) << unlisted;
  }
}

TEST(ClosingWhileAJobWaits, EndsTheProcessPromptly) {
  testsupport::SilentServer silent;
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port());
  const char* argv[] = {YANMING_EXIT_PROBE, url.c_str(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(
      posix_spawn(&child, YANMING_EXIT_PROBE, nullptr, nullptr, const_cast<char**>(argv), environ),
      0);
  // The job waits on a server that never answers; closing the window must
  // not wait for it. The bound is only there to turn a hang into a failure.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the program hung on close";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
