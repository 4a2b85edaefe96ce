// The service's answers that are no result: each says why and files no row.

#include "tests/recognition/recognition_job_fixture.h"

namespace {

using namespace recognition_test;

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

}  // namespace
