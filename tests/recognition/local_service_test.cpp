#include "recognition/local_service.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "tests/support/local_server.h"

namespace {

using State = recognition::LocalServiceStatus::State;

std::string bytes(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// Waits until the status has `state`, looking far more often than it can
// change; false when it never came.
bool status_becomes(State state, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (recognition::local_service_status().state == state) return true;
    platform::sleep_milliseconds(5);
  }
  return false;
}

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

// The real service killed as a crash would end it: the watchdog starts it
// again, a request that found it gone is worth sending once more, and the
// status says what happens on the way.
TEST(LocalService, AKilledServiceIsStartedAgain) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::unused_port());
  ASSERT_TRUE(recognition::ensure_local_service(YANMING_OCR_LAUNCHER, url, 30000));
  const recognition::LocalServiceStatus before = recognition::local_service_status();
  EXPECT_EQ(before.state, State::ready);
  ASSERT_GT(before.process_id, 0);
  // Running and answering: a failed request is not the service's death.
  EXPECT_FALSE(recognition::local_service_came_back(url, before.starts, 20000));

  ASSERT_EQ(::kill(before.process_id, SIGKILL), 0);
  EXPECT_TRUE(status_becomes(State::restarting, std::chrono::seconds(5)));
  EXPECT_TRUE(recognition::local_service_came_back(url, before.starts, 30000));
  const recognition::LocalServiceStatus after = recognition::local_service_status();
  EXPECT_EQ(after.state, State::ready);
  EXPECT_EQ(after.starts, before.starts + 1);
  EXPECT_NE(after.process_id, before.process_id);
  EXPECT_TRUE(recognition::service_answers(url));
  EXPECT_EQ(recognition::local_service_status_line(after),
            "本机离线识别服务已就绪，图片只在本机识别，不上传网络。");
  // Another address is not this service's business.
  EXPECT_FALSE(recognition::local_service_came_back("http://127.0.0.1:1", before.starts, 20000));

  recognition::stop_local_service();
  EXPECT_EQ(recognition::local_service_status().state, State::none);
  EXPECT_FALSE(recognition::service_answers(url));
}

// A service that cannot start says why in the status line: the last line it
// wrote, or the message of its last log record.
TEST(LocalService, AServiceThatCouldNotStartSaysWhy) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("yanming-launchers-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const struct {
    const char* what;
    std::string script;
    std::string reason;
  } cases[] = {
      {"port taken",
       "echo 'yanming-ocr listening soon' ; echo 'yanming-ocr: cannot listen on 127.0.0.1:1: "
       "EADDRINUSE' >&2; exit 1",
       "yanming-ocr: cannot listen on 127.0.0.1:1: EADDRINUSE"},
      {"log record",
       // The service writes UTF-8 whatever the program's own text is.
       bytes(u8"echo '{\"time\":\"t\",\"event\":\"models_failed\",\"message\":\"模型文件损坏\"}' "
             u8">&2; exit 1"),
       "模型文件损坏"},
      {"silent", "exit 3", "服务程序没有留下任何说明就退出了。"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string launcher = (folder / ("launcher" + std::to_string(++n))).string();
    std::ofstream(launcher) << "#!/bin/sh\n" << c.script << "\n";
    ::chmod(launcher.c_str(), 0700);
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::unused_port());
    EXPECT_FALSE(recognition::ensure_local_service(launcher, url, 20000));
    const recognition::LocalServiceStatus status = recognition::local_service_status();
    EXPECT_EQ(status.state, State::failed);
    EXPECT_EQ(status.reason, c.reason);
    EXPECT_EQ(recognition::local_service_status_line(status),
              "本机离线识别服务无法启动：" + c.reason);
    recognition::stop_local_service();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
