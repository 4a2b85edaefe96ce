#include "recognition/local_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/files.h"
#include "tests/support/local_server.h"

namespace {

TEST(LocalService, OnlyAddressesOfThisMachineAreLoopback) {
  const struct {
    std::string url;
    bool loopback;
  } cases[] = {
      {"http://127.0.0.1:17890", true},    {"http://127.1.2.3", true},
      {"http://localhost:80", true},       {"http://[::1]:17890", true},
      {"https://aip.baidubce.com", false}, {"http://127.example.com", false},
      {"http://10.0.0.1:17890", false},    {"http://1270.0.0.1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recognition::is_loopback_url(c.url), c.loopback) << c.url;
  }
}

// The program's end stops the service it started; a service busy with a
// request of the program that is going must not hold that end up.
TEST(LocalService, StoppingEndsEvenAProgramThatIgnoresTheRequest) {
  const auto child = platform::start_program("/bin/sh", {"-c", "trap '' TERM; sleep 30"});
  ASSERT_TRUE(child);
  platform::sleep_milliseconds(100);
  EXPECT_FALSE(platform::program_has_ended(*child));
  const auto begun = std::chrono::steady_clock::now();
  platform::stop_program(*child, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
  EXPECT_TRUE(platform::program_has_ended(*child));
}

TEST(LocalService, AProgramThatFailedAtOnceHasEnded) {
  const auto child = platform::start_program("/bin/false", {});
  ASSERT_TRUE(child);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!platform::program_has_ended(*child) && std::chrono::steady_clock::now() < deadline) {
    platform::sleep_milliseconds(10);
  }
  EXPECT_TRUE(platform::program_has_ended(*child));
}

// The real launcher beside the program, on a free port: the program waits
// until the service answers and stops it at its end.
TEST(LocalService, StartsTheBundledServiceAndWaitsUntilItAnswers) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::unused_port());
  ASSERT_FALSE(recognition::service_answers(url));
  EXPECT_TRUE(recognition::ensure_local_service(YANMING_OCR_LAUNCHER, url, 20000));
  EXPECT_TRUE(recognition::service_answers(url));
  recognition::stop_local_service();
  EXPECT_FALSE(recognition::service_answers(url));
}

TEST(LocalService, NoServiceToStartOrNoLoopbackIsGivenUpAtOnce) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::unused_port());
  const struct {
    const char* what;
    std::string program;
    std::string url;
  } cases[] = {
      {"no launcher", "/nonexistent/yanming-ocr", url},
      {"a launcher that fails", "/bin/false", url},
      {"a remote service", YANMING_OCR_LAUNCHER, "https://192.0.2.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(recognition::ensure_local_service(c.program, c.url, 20000));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    recognition::stop_local_service();
  }
}

}  // namespace
