// The access token: fetched at start-up, renewed once when it expires, and
// the start-up lines around it.

#include "tests/recognition/recognition_job_fixture.h"

namespace {

using namespace recognition_test;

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

}  // namespace
