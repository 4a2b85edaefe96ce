#include "http/notice_fetch.h"

#include "tests/http/test_settings.h"
#include "tests/support/local_server.h"
#include "tests/support/raw_capture_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using httptest::utf8;
using testsupport::LocalServer;

void serve_notice(LocalServer& server) {
  server.on("POST", "/notice", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(utf8(u8"<公告>欢迎使用</公告>"), "text/plain; charset=utf-8");
  });
  server.on("POST", "/ascii", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<version>1.0</version>", "text/plain");
  });
  server.on("POST", "/long", [](const httplib::Request&, httplib::Response& response) {
    std::string page;
    for (int i = 0; page.size() < 5000; ++i) page += utf8(u8"第") + std::to_string(i) + "\n";
    response.set_content(page, "text/plain");
  });
  server.on("POST", "/moved", [](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "/notice");
    response.set_content("moved", "text/plain");
  });
  for (const int status : {404, 405, 500}) {
    server.on("POST", "/status/" + std::to_string(status),
              [status](const httplib::Request&, httplib::Response& response) {
                response.status = status;
                response.set_content("<html><body>Error page</body></html>", "text/html");
              });
  }
}

class NoticeFetch : public testing::Test {
 protected:
  void SetUp() override {
    httptest::use_test_settings();
    serve_notice(server);
    server.start();
  }
  void TearDown() override { httptest::use_test_settings(); }

  LocalServer server;
};

TEST_F(NoticeFetch, PostsItsFixedRequestAndConvertsThePage) {
  EXPECT_EQ(http::fetch_notice_page(server.url("/notice")), "<公告>欢迎使用</公告>");
  const testsupport::ReceivedRequest seen = server.last_request();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/notice");
  EXPECT_EQ(seen.body, "");
  EXPECT_EQ(seen.header("Content-Length"), "0");
  EXPECT_EQ(seen.header("Accept"), "*/*");
  EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
  for (const char* absent : {"Referer", "Cookie", "Accept-Language", "Expect"}) {
    EXPECT_EQ(seen.header_count(absent), 0u) << absent;
  }

  EXPECT_EQ(http::fetch_notice_page(server.url("/ascii"), "k=v"), "<version>1.0</version>");
  EXPECT_EQ(server.last_request().body, "k=v");
}

TEST_F(NoticeFetch, ALongPageArrivesWholeAndInOrder) {
  const std::string page = http::fetch_notice_page(server.url("/long"));
  EXPECT_TRUE(page.starts_with("第0\n第1\n")) << page.substr(0, 20);
  EXPECT_GT(page.size(), 4000u);
  EXPECT_NE(page.find("第300\n第301\n"), std::string::npos);
}

TEST_F(NoticeFetch, ARedirectIsNotFollowedAndIsNoPage) {
  EXPECT_EQ(http::fetch_notice_page(server.url("/moved")), "");
  EXPECT_EQ(server.requests().size(), 1u);
}

// An error page would otherwise be shown as the notice line.
TEST_F(NoticeFetch, AnErrorStatusIsNoPage) {
  for (const char* path : {"/status/404", "/status/405", "/status/500"}) {
    EXPECT_EQ(http::fetch_notice_page(server.url(path)), "") << path;
  }
}

TEST_F(NoticeFetch, APageThatBreaksOffIsNoPage) {
  testsupport::RawCaptureServer cut("HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n<公告>欢迎",
                                    {.reset_at_end = true});
  EXPECT_EQ(http::fetch_notice_page(cut.url("/notice")), "");
}

TEST_F(NoticeFetch, AnUnreachableHostGivesTheEmptyText) {
  const int port = testsupport::unused_port();
  EXPECT_EQ(http::fetch_notice_page("http://127.0.0.1:" + std::to_string(port) + "/notice"), "");
}

TEST_F(NoticeFetch, DefaultPortsAre80And443AndAnExplicitPortWins) {
  LocalServer secure(httptest::authority().issue({}));
  serve_notice(secure);
  secure.start();
  // The default ports are sent on to the test servers: a request that picked
  // another port would find nothing there.
  httptest::use_test_settings({"localhost:80:127.0.0.1:" + std::to_string(server.port()),
                               "localhost:443:127.0.0.1:" + std::to_string(secure.port())});
  EXPECT_EQ(http::fetch_notice_page("http://localhost/ascii"), "<version>1.0</version>");
  EXPECT_EQ(server.last_request().header("Host"), "localhost");
  EXPECT_EQ(http::fetch_notice_page("https://localhost/ascii"), "<version>1.0</version>");
  EXPECT_EQ(secure.last_request().header("Host"), "localhost");
  EXPECT_EQ(http::fetch_notice_page(secure.url("/ascii")), "<version>1.0</version>");
}

TEST_F(NoticeFetch, WithoutCertificateCheckOnlyDateAndNameAreWaived) {
  LocalServer wrong_name(
      httptest::authority().issue({.dns_names = {"elsewhere.test"}, .ip_addresses = {}}));
  LocalServer expired(
      httptest::authority().issue({.valid_from_days = -30, .valid_until_days = -1}));
  testsupport::TestAuthority stranger;
  LocalServer unknown_authority(stranger.issue({}));
  for (LocalServer* s : {&wrong_name, &expired, &unknown_authority}) {
    serve_notice(*s);
    s->start();
  }

  for (LocalServer* waived : {&wrong_name, &expired}) {
    EXPECT_EQ(http::fetch_notice_page(waived->url("/ascii")), "");
    EXPECT_EQ(http::fetch_notice_page(waived->url("/ascii"), "", false), "<version>1.0</version>");
  }
  EXPECT_EQ(http::fetch_notice_page(unknown_authority.url("/ascii"), "", false), "");
  EXPECT_TRUE(unknown_authority.requests().empty());
}

}  // namespace
