#include "recognition/access_token.h"

#include "recognition/ocr_service.h"
#include "tests/support/raw_capture_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TokenCase {
  const char* what;
  std::string answer;
  testsupport::AnswerDelivery delivery;
  std::string token;
};

class AccessToken : public testing::TestWithParam<TokenCase> {};

// Only a whole 2xx answer gives a token: a cut answer may hold a cut token,
// and an error page that happens to carry one is still an error.
TEST_P(AccessToken, ComesOnlyFromAWholeSuccessfulAnswer) {
  const TokenCase& c = GetParam();
  testsupport::RawCaptureServer service(c.answer, c.delivery);
  recognition::set_ocr_base_url_for_tests(service.url());
  EXPECT_EQ(recognition::request_access_token(), c.token) << c.what;
  EXPECT_EQ(service.last_request().parsed().target, "/oauth/2.0/token") << c.what;
}

std::string answer(const std::string& status_line, const std::string& body,
                   std::size_t declared_length = 0) {
  return status_line +
         "\r\nContent-Length: " + std::to_string(declared_length ? declared_length : body.size()) +
         "\r\n\r\n" + body;
}

const std::string kToken = R"({"access_token":"24.abc","expires_in":2592000})";

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessToken,
    testing::Values(
        TokenCase{"whole", answer("HTTP/1.1 200 OK", kToken), {}, "24.abc"},
        TokenCase{"server error", answer("HTTP/1.1 500 Internal Server Error", kToken), {}, ""},
        TokenCase{"OAuth error",
                  answer("HTTP/1.1 401 Unauthorized", R"({"error":"invalid_client"})"),
                  {},
                  ""},
        TokenCase{"closed short", answer("HTTP/1.1 200 OK", kToken, 80), {}, ""},
        TokenCase{
            "reset mid-body", answer("HTTP/1.1 200 OK", kToken, 80), {.reset_at_end = true}, ""}));

// One holder, and every write names its generation: a renewal begun before a
// change of service, answering after the one begun since, is refused.
TEST(HeldAccessToken, ALateRenewalNeverReplacesANewerToken) {
  recognition::keep_access_token("24.start", recognition::access_token_generation());
  const recognition::TokenGeneration started = recognition::access_token_generation();
  const recognition::TokenGeneration first_change = recognition::forget_access_token();
  EXPECT_EQ(recognition::access_token(), "") << "the old service's token is dropped at once";
  const recognition::TokenGeneration second_change = recognition::forget_access_token();
  EXPECT_TRUE(recognition::keep_access_token("24.second", second_change));
  EXPECT_FALSE(recognition::keep_access_token("24.first", first_change));
  EXPECT_FALSE(recognition::keep_access_token("24.start-renewed", started));
  EXPECT_EQ(recognition::access_token(), "24.second");
}

}  // namespace
