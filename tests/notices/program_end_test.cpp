#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/notices/notices_test_support.h"

extern char** environ;

namespace {

using notices_test::NoticeServer;
using notices_test::utf8;

// Runs the probe program to its end; its exit code, or nullopt when it had to
// be killed after half a minute or ended by a signal.
std::optional<int> run_probe(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(NOTICES_EXIT_PROBE)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, NOTICES_EXIT_PROBE, nullptr, nullptr, argv.data(), environ) != 0) {
    return std::nullopt;
  }
  int status = 0;
  for (int waited = 0; waited < 30'000; waited += 20) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    platform::sleep_milliseconds(20);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return std::nullopt;
}

TEST(ProgramEnd, ClosingUpdateWindowEndsTheProgramWithCodeZeroWhileAJobRuns) {
  NoticeServer server(utf8(u8"<公告开始>甲<公告结束><最新版本>1.1<最新版本结束>"));
  EXPECT_EQ(run_probe({server.url()}), 0);
  // With rows not yet exported the clerk is asked first; OK ends the program.
  EXPECT_EQ(run_probe({server.url(), "--unexported-rows"}), 0);
}

}  // namespace
