// The request engine against servers on 127.0.0.1. One file though long: one
// fixture and its servers serve every case.

#include "http/web_request.h"

#include "platform/http.h"

#include "tests/http/test_settings.h"
#include "tests/support/local_server.h"
#include "tests/support/raw_capture_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using httptest::utf8;
using testsupport::LocalServer;
using testsupport::RawCaptureServer;

const std::string NO_ANSWER(5000, ' ');

std::string with_url(std::string text, const std::string& url) {
  const std::string placeholder = "{url}";
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder)) {
    text.replace(at, placeholder.size(), url);
  }
  return text;
}

class WebRequest : public testing::Test {
 protected:
  void SetUp() override {
    httptest::use_test_settings();
    server.on("GET", "/page", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("page body", "text/plain");
    });
    server.on("POST", "/page", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("posted", "text/plain");
    });
    server.on("GET", "/moved", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "/page");
      response.set_content("moved page", "text/plain");
    });
    server.on("GET", "/cookies", [](const httplib::Request& request, httplib::Response& response) {
      for (const auto& [name, value] : request.params) {
        if (name == "set") response.set_header("Set-Cookie", value);
        if (name == "set2") response.set_header("Set-Cookie2", value);
      }
    });
    server.on("GET", "/described", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Location", "/elsewhere");
    });
    server.on("GET", "/large", [](const httplib::Request&, httplib::Response& response) {
      std::string body;
      for (int i = 0; body.size() < 6000; ++i) body += std::to_string(i) + ",";
      response.set_content(body, "text/plain");
    });
    server.on("POST", "/json", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(utf8(u8"{\"words\":\"姓名 张三\"}"), "application/json");
    });
    server.start();
  }

  LocalServer server;
  // Sees the requests byte for byte, as they went over the wire.
  RawCaptureServer raw;
};

struct HeaderCase {
  const char* what;
  int method;
  std::string headers;
  std::string cookies;
  std::string completed;                                  // {url} stands for the request URL
  std::vector<std::pair<std::string, std::string>> seen;  // first value the server sees
  std::vector<std::pair<std::string, std::size_t>> counts;
};

class HeaderCompletion : public WebRequest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderCompletion, CompletesTheHeaderTextAndSendsIt) {
  const HeaderCase& c = GetParam();
  const std::string url = raw.url("/page");
  http::RequestArguments arguments;
  arguments.method = c.method;
  arguments.headers = c.headers;
  arguments.cookies = c.cookies;
  http::web_request(url, arguments);

  const std::string completed = with_url(c.completed, url);
  EXPECT_EQ(arguments.headers, completed) << c.what;
  // The completed text goes out as it is: whole header lines in its order,
  // nothing put between them.
  const testsupport::CapturedRequest captured = raw.last_request();
  EXPECT_NE(captured.head.find("\r\n" + completed + "\r\n"), std::string::npos) << c.what << "\n"
                                                                                << captured.head;
  const testsupport::ReceivedRequest seen = captured.parsed();
  for (const auto& [name, value] : c.seen) {
    EXPECT_EQ(seen.header(name), with_url(value, url)) << c.what << ": " << name;
  }
  for (const auto& [name, count] : c.counts) {
    EXPECT_EQ(seen.header_count(name), count) << c.what << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderCompletion,
    testing::Values(
        HeaderCase{"defaults only",
                   1,
                   "",
                   "",
                   "Referer: {url}\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                   "Content-Type: application/x-www-form-urlencoded",
                   {{"Referer", "{url}"},
                    {"Accept", "*/*"},
                    {"Accept-Language", "zh-cn"},
                    {"Content-Type", "application/x-www-form-urlencoded"},
                    {"User-Agent", std::string(http::DEFAULT_USER_AGENT)}},
                   {{"Referer", 1}, {"Accept", 1}, {"Content-Type", 1}, {"Cookie", 0}}},
        HeaderCase{"the recognition job's content type",
                   1,
                   "Content-Type:application/x-www-form-urlencoded",
                   "",
                   "Content-Type:application/x-www-form-urlencoded\r\nReferer: {url}\r\n"
                   "Accept: */*\r\nAccept-Language: zh-cn",
                   {{"Content-Type", "application/x-www-form-urlencoded"}},
                   {{"Content-Type", 1}}},
        HeaderCase{"lower-case referer is not a Referer line",
                   0,
                   "referer: http://elsewhere/",
                   "",
                   "referer: http://elsewhere/\r\nReferer: {url}\r\nAccept: */*\r\n"
                   "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded",
                   {},
                   {{"Referer", 2}}},
        HeaderCase{"lower-case user-agent names the agent",
                   0,
                   "user-agent: TestAgent/1.0",
                   "",
                   "user-agent: TestAgent/1.0\r\nReferer: {url}\r\nAccept: */*\r\n"
                   "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded",
                   {{"User-Agent", "TestAgent/1.0"}},
                   {{"User-Agent", 1}}},
        HeaderCase{"cookies appended even beside a Cookie line",
                   0,
                   "Cookie: x=9",
                   "a=0; k=3",
                   "Cookie: x=9\r\nReferer: {url}\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\nCookie: a=0; k=3",
                   {},
                   {{"Cookie", 2}}}));

TEST_F(WebRequest, CookiesOfTheAnswerAreMergedIntoTheCallersCookies) {
  http::RequestArguments arguments;
  arguments.cookies = "a=0; k=3";
  http::web_request(server.url("/cookies?set=a%3D1%3B%20path%3D%2F&set=b%3D2%3B%20HttpOnly"),
                    arguments);
  EXPECT_EQ(arguments.new_cookies, "a=1;b=2");
  EXPECT_EQ(arguments.cookies, "a=1; b=2; k=3");

  // The same cookie text carries the cookies into the next request. The
  // completed header text already holds the first Cookie line, so it starts
  // afresh.
  arguments.headers.clear();
  http::web_request(server.url("/cookies?set=k%3Ddeleted"), arguments);
  EXPECT_EQ(server.last_request().header("Cookie"), "a=1; b=2; k=3");
  EXPECT_EQ(arguments.new_cookies, "k=deleted");
  EXPECT_EQ(arguments.cookies, "a=1; b=2");
}

TEST_F(WebRequest, ACookieWithoutAttributesAndASetCookie2LineAreKept) {
  http::RequestArguments arguments;
  http::web_request(server.url("/cookies?set=c%3D3&set2=d%3D4%3B%20Version%3D1"), arguments);
  EXPECT_EQ(arguments.new_cookies, "c=3;d=4");
  EXPECT_EQ(arguments.cookies, "c=3; d=4");
}

TEST_F(WebRequest, ContentLocationSetsTheRedirectTarget) {
  http::RequestArguments arguments;
  http::web_request(server.url("/described"), arguments);
  EXPECT_EQ(arguments.redirect_target, "/elsewhere");
}

TEST_F(WebRequest, WithoutLocationTheRedirectTargetIsTheRawHeadersUnlessGiven) {
  http::RequestArguments arguments;
  // The test server would compress the page, and its length line with it.
  arguments.headers = "Accept-Encoding: identity";
  EXPECT_EQ(http::web_request(server.url("/page"), arguments), "page body");
  EXPECT_TRUE(arguments.raw_headers.starts_with("HTTP/1.1 200 OK\r\n")) << arguments.raw_headers;
  EXPECT_TRUE(arguments.raw_headers.ends_with("\r\n\r\n"));
  EXPECT_NE(arguments.raw_headers.find("\r\nContent-Length: 9\r\n"), std::string::npos);
  EXPECT_EQ(arguments.redirect_target, arguments.raw_headers);

  arguments.redirect_target = "kept";
  http::web_request(server.url("/page"), arguments);
  EXPECT_EQ(arguments.redirect_target, "kept");
}

TEST_F(WebRequest, NoRedirectHandsBackTheRedirectAnswer) {
  http::RequestArguments arguments;
  arguments.no_redirect = true;
  EXPECT_EQ(http::web_request(server.url("/moved"), arguments), "moved page");
  EXPECT_EQ(arguments.redirect_target, "/page");
  EXPECT_TRUE(arguments.raw_headers.starts_with("HTTP/1.1 302 Found\r\n"));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WebRequest, ARedirectIsFollowedAndTheFinalAnswerRead) {
  http::RequestArguments arguments;
  EXPECT_EQ(http::web_request(server.url("/moved"), arguments), "page body");
  EXPECT_TRUE(arguments.raw_headers.starts_with("HTTP/1.1 200 OK\r\n")) << arguments.raw_headers;
  EXPECT_EQ(arguments.raw_headers.find("Location"), std::string::npos);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].path, "/page");
}

TEST_F(WebRequest, LargeAnswersAndBodiesArriveWhole) {
  http::RequestArguments arguments;
  const std::string answer = http::web_request(server.url("/large"), arguments);
  EXPECT_GE(answer.size(), 6000u);
  EXPECT_TRUE(answer.starts_with("0,1,2,3,"));
  EXPECT_TRUE(answer.ends_with(","));

  // A picture-sized body with every byte value goes out at once and intact.
  std::string picture;
  for (int i = 0; i < 300'000; ++i) picture += static_cast<char>(i * 7 % 256);
  http::RequestArguments post;
  post.method = 1;
  post.body_bytes = picture;
  EXPECT_EQ(http::web_request(server.url("/page"), post), "posted");
  EXPECT_EQ(server.last_request().body.size(), picture.size());
  EXPECT_TRUE(server.last_request().body == picture);
  EXPECT_EQ(server.last_request().header_count("Expect"), 0u);
}

struct MethodCase {
  int method;
  const char* verb;
  std::string body_sent;
};

class Methods : public WebRequest, public testing::WithParamInterface<MethodCase> {};

TEST_P(Methods, ChooseTheVerbAndWhetherABodyGoes) {
  const MethodCase& c = GetParam();
  http::RequestArguments arguments;
  arguments.method = c.method;
  arguments.body_text = "x=1&y=2";
  http::web_request(raw.url("/page"), arguments);
  const testsupport::ReceivedRequest seen = raw.last_request().parsed();
  EXPECT_EQ(seen.method, c.verb);
  EXPECT_EQ(seen.header("Content-Length"), c.body_sent.empty() ? "" : "7");
  EXPECT_EQ(seen.body, c.body_sent);
  // The body sent is written back as the body bytes.
  EXPECT_EQ(arguments.body_bytes, c.body_sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, Methods,
                         testing::Values(MethodCase{0, "GET", ""}, MethodCase{1, "POST", "x=1&y=2"},
                                         MethodCase{2, "GET", "x=1&y=2"}));

struct PathCase {
  const char* written;
  const char* sent;
};

class ObjectPaths : public WebRequest, public testing::WithParamInterface<PathCase> {};

TEST_P(ObjectPaths, GoOnTheWireAsWritten) {
  http::RequestArguments arguments;
  EXPECT_EQ(http::web_request(raw.url(GetParam().written), arguments), "ok");
  const std::string request_line = std::string("GET ") + GetParam().sent + " HTTP/1.1\r\n";
  EXPECT_TRUE(raw.last_request().head.starts_with(request_line)) << raw.last_request().head;
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjectPaths,
                         testing::Values(PathCase{"/a/../b/./c", "/a/../b/./c"},
                                         PathCase{"/../x", "/../x"},
                                         // A "#" is no fragment here: it goes along, escaped.
                                         PathCase{"/a#b?c=1#d", "/a%23b?c=1%23d"},
                                         PathCase{"/%7e//x%2F?q=a+b", "/%7e//x%2F?q=a+b"},
                                         PathCase{"/a b", "/a%20b"}));

TEST_F(WebRequest, TheTrailerOfAChunkedAnswerIsNoPartOfTheRawHeaders) {
  const std::string head =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  RawCaptureServer chunked(head +
                           "5\r\nfirst\r\n5\r\n part\r\n0\r\n"
                           "Set-Cookie: late=1\r\nContent-Location: /late\r\n\r\n");
  http::RequestArguments arguments;
  EXPECT_EQ(http::web_request(chunked.url("/x"), arguments), "first part");
  EXPECT_EQ(arguments.raw_headers, head);
  EXPECT_EQ(arguments.new_cookies, "");
  EXPECT_EQ(arguments.redirect_target, head);
}

TEST_F(WebRequest, BodyBytesGoInsteadOfTheBodyText) {
  http::RequestArguments arguments;
  arguments.method = 1;
  arguments.body_text = "text";
  arguments.body_bytes = std::string("by\0tes", 6);
  http::web_request(server.url("/page"), arguments);
  EXPECT_EQ(server.last_request().body, std::string("by\0tes", 6));
}

TEST_F(WebRequest, AnUnreachableServerGivesNothingButStillRewritesTheArguments) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::unused_port()) + "/x";
  http::RequestArguments arguments;
  arguments.cookies = "a=1; b=deleted ;c=2";
  EXPECT_EQ(http::web_request(url, arguments), "");
  EXPECT_EQ(arguments.raw_headers, NO_ANSWER);
  EXPECT_EQ(arguments.redirect_target, NO_ANSWER);
  EXPECT_EQ(arguments.new_cookies, "");
  EXPECT_EQ(arguments.cookies, "a=1; c=2");
  EXPECT_TRUE(arguments.headers.starts_with("Referer: " + url));
}

TEST_F(WebRequest, AUrlThatCannotBeUsedChangesNoArgument) {
  http::RequestArguments arguments;
  arguments.method = 1;
  arguments.body_text = "a=1";
  arguments.cookies = "a = 1";
  EXPECT_EQ(http::web_request("http://:80/x", arguments), "");
  EXPECT_EQ(http::web_request("http://server:70000/x", arguments), "");
  EXPECT_EQ(arguments.headers, "");
  EXPECT_EQ(arguments.cookies, "a = 1");
  EXPECT_EQ(arguments.body_bytes, "");
  EXPECT_EQ(arguments.raw_headers, "");
}

TEST_F(WebRequest, ASilentServerEndsWithinTheTimeOut) {
  testsupport::SilentServer silent;
  for (const char* scheme : {"http", "https"}) {
    http::RequestArguments arguments;
    const std::string url =
        std::string(scheme) + "://127.0.0.1:" + std::to_string(silent.port()) + "/x";
    EXPECT_EQ(http::web_request(url, arguments), "") << scheme;
    EXPECT_EQ(arguments.raw_headers, NO_ANSWER) << scheme;
  }
}

// What a caller needs to tell an answer from a failure: whether the answer
// came whole, and its status. Each server here sends fixed bytes.
struct EndingCase {
  const char* what;
  std::string answer;
  testsupport::AnswerDelivery delivery;
  bool complete;
  int status;
  std::string body;  // what web_request hands back
};

class AnswerEndings : public WebRequest, public testing::WithParamInterface<EndingCase> {};

TEST_P(AnswerEndings, TellAWholeAnswerFromABrokenOne) {
  const EndingCase& c = GetParam();
  RawCaptureServer answering(c.answer, c.delivery);
  http::RequestArguments arguments;
  arguments.method = 1;
  EXPECT_EQ(http::web_request(answering.url("/x"), arguments), c.body) << c.what;
  EXPECT_EQ(arguments.complete, c.complete) << c.what;
  EXPECT_EQ(arguments.status, c.status) << c.what;
}

const std::string kGzipped(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x2a\xcf\x2f\x4a\x29\x8e\x2f\x4a\x2d"
    "\x2e\xcd\x29\x51\xb2\xaa\x56\x4a\x54\xb2\x52\x2a\x48\x4c\xce\x4e\x4d\x51\xaa\xad\x05"
    "\x00\xe3\x1b\x7e\x3b\x1f\x00\x00\x00",
    51);
const std::string kDeflated(
    "\x78\x9c\xab\x56\x2a\xcf\x2f\x4a\x29\x8e\x2f\x4a\x2d\x2e\xcd\x29\x51\xb2\xaa\x56\x4a"
    "\x54\xb2\x52\x2a\x48\x4c\xce\x4e\x4d\x51\xaa\xad\x05\x00\xb7\x7a\x0b\x27",
    39);
const std::string kPacked = "{\"words_result\":{\"a\":\"packed\"}}";

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerEndings,
    testing::Values(
        EndingCase{"whole", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", {}, true, 200, "{}"},
        EndingCase{"an error status is an answer, and says so",
                   "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 19\r\n\r\n"
                   "{\"words_result\":{}}",
                   {},
                   true,
                   500,
                   "{\"words_result\":{}}"},
        EndingCase{"closed short of its declared length",
                   "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"words_result\":",
                   {},
                   false,
                   200,
                   "{\"words_result\":"},
        EndingCase{"reset in the middle of the body",
                   "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"words_result\":",
                   {.reset_at_end = true},
                   false,
                   200,
                   "{\"words_result\":"},
        EndingCase{"chunked, closed before the last chunk",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n",
                   {},
                   false,
                   200,
                   "first"},
        EndingCase{"reset before any answer", "", {.reset_at_end = true}, false, 0, ""},
        EndingCase{"closed in the header block", "HTTP/1.1 200 OK\r\nContent-", {}, false, 200, ""},
        EndingCase{
            "gzip",
            "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 51\r\n\r\n" + kGzipped,
            {},
            true,
            200,
            kPacked},
        EndingCase{"deflate",
                   "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: 39\r\n\r\n" +
                       kDeflated,
                   {},
                   true,
                   200,
                   kPacked}));

TEST_F(WebRequest, TheRequestOffersTheEncodingsItDecodes) {
  http::RequestArguments arguments;
  http::web_request(raw.url("/x"), arguments);
  const std::string offered = raw.last_request().parsed().header("Accept-Encoding");
  EXPECT_NE(offered.find("gzip"), std::string::npos) << offered;
  EXPECT_NE(offered.find("deflate"), std::string::npos) << offered;
}

TEST_F(WebRequest, AnAnswerThatTricklesEndsAtTheDeadline) {
  platform::HttpTestSettings settings;
  settings.extra_ca_file = httptest::authority().ca_file();
  settings.deadline = std::chrono::milliseconds(1500);
  platform::set_http_test_settings(settings);
  // A byte every 200 ms never trips the idle time-out.
  RawCaptureServer trickling(
      "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x'),
      {.pause_after_each_byte = std::chrono::milliseconds(200)});
  const auto started = std::chrono::steady_clock::now();
  http::RequestArguments arguments;
  http::web_request(trickling.url("/x"), arguments);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_FALSE(arguments.complete);
}

// A body past the cap stops the transfer, whether its length is declared up
// front or it simply keeps coming.
TEST_F(WebRequest, ABodyPastTheCapIsCutAndNotComplete) {
  const std::string twenty_megabytes(20 * 1024 * 1024, 'x');
  LocalServer flooding;
  flooding.on("GET", "/declared", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(twenty_megabytes, "application/octet-stream");
  });
  flooding.on("GET", "/streamed", [&](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider(
        "application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
          if (offset >= twenty_megabytes.size()) {
            sink.done();
            return true;
          }
          return sink.write(twenty_megabytes.data() + offset, 64 * 1024);
        });
  });
  flooding.start();
  for (const char* path : {"/declared", "/streamed"}) {
    http::RequestArguments arguments;
    const std::string body = http::web_request(flooding.url(path), arguments);
    EXPECT_FALSE(arguments.complete) << path;
    EXPECT_LE(body.size(), 8u * 1024 * 1024) << path;
  }
}

TEST_F(WebRequest, AnAnswerThatStallsKeepsWhatCameBefore) {
  LocalServer stalling;
  stalling.on("GET", "/stall", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write("first part", 10);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        sink.done();
      }
      return true;
    });
  });
  stalling.start();
  http::RequestArguments arguments;
  // Compressed, the first part would wait in the server's compressor.
  arguments.headers = "Accept-Encoding: identity";
  EXPECT_EQ(http::web_request(stalling.url("/stall"), arguments), "first part");
  EXPECT_TRUE(arguments.raw_headers.starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(WebRequest, HttpsIsVerifiedAgainstTheTrustedAuthority) {
  LocalServer good(httptest::authority().issue({}));
  good.on("GET", "/page", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secure page", "text/plain");
  });
  good.start();
  LocalServer wrong_name(
      httptest::authority().issue({.dns_names = {"elsewhere.test"}, .ip_addresses = {}}));
  wrong_name.start();
  LocalServer expired(
      httptest::authority().issue({.valid_from_days = -30, .valid_until_days = -1}));
  expired.start();

  http::RequestArguments arguments;
  EXPECT_EQ(http::web_request(good.url("/page"), arguments), "secure page");
  for (LocalServer* refused : {&wrong_name, &expired}) {
    http::RequestArguments refused_arguments;
    EXPECT_EQ(http::web_request(refused->url("/page"), refused_arguments), "");
    EXPECT_EQ(refused_arguments.raw_headers, NO_ANSWER);
    EXPECT_TRUE(refused->requests().empty());
  }
}

TEST_F(WebRequest, TheHttpProxyEntryAppliesToHttpUrlsOnly) {
  LocalServer proxy;
  proxy.start();
  http::RequestArguments through_proxy;
  through_proxy.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  http::web_request("http://yanming.invalid/via", through_proxy);
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.last_request().target, "http://yanming.invalid/via");

  // "http=" with nothing after it names no proxy: a direct connection.
  http::RequestArguments direct;
  direct.proxy = "";
  EXPECT_EQ(http::web_request(server.url("/page"), direct), "page body");
}

TEST_F(WebRequest, TextAnswersAreDecodedFromUtf8) {
  EXPECT_EQ(http::web_request_text(server.url("/json"), 1, "a=1",
                                   "Content-Type:application/x-www-form-urlencoded"),
            "{\"words\":\"姓名 张三\"}");
  const testsupport::ReceivedRequest seen = server.last_request();
  EXPECT_EQ(seen.body, "a=1");
  EXPECT_EQ(seen.header_count("Content-Type"), 1u);
  EXPECT_EQ(seen.header("Referer"), server.url("/json"));

  http::RequestArguments arguments;
  EXPECT_EQ(http::web_request_text(server.url("/page"), arguments), "page body");
  EXPECT_FALSE(arguments.proxy.has_value());
  EXPECT_EQ(http::web_request_text(
                "http://127.0.0.1:" + std::to_string(testsupport::unused_port()) + "/x"),
            "");
}

TEST_F(WebRequest, RedirectsMayLeadToHttpsButNeverBackToHttp) {
  LocalServer secure(httptest::authority().issue({}));
  secure.on("GET", "/page", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secure page", "text/plain");
  });
  const std::string plain_page = server.url("/page");
  secure.on("GET", "/down", [plain_page](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", plain_page);
  });
  secure.start();
  LocalServer plain;
  const std::string secure_page = secure.url("/page");
  plain.on("GET", "/up", [secure_page](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", secure_page);
  });
  plain.start();

  http::RequestArguments up;
  EXPECT_EQ(http::web_request(plain.url("/up"), up), "secure page");
  http::RequestArguments down;
  EXPECT_EQ(http::web_request(secure.url("/down"), down), "");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
