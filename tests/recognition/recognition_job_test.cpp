// The recognition job: what it sends, what it files and shows, and what the
// clerk may do while it waits.

#include <nlohmann/json.hpp>

#include "tests/recognition/recognition_job_fixture.h"

namespace {

using namespace recognition_test;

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
