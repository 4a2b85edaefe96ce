#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/files.h"
#include "tests/support/local_server.h"

extern char** environ;

namespace {

// Runs the probe to its end; its exit code, or nullopt when it had to be
// killed after `limit` or ended by a signal.
std::optional<int> run_probe(const std::string& ocr_url, std::chrono::milliseconds limit) {
  std::string program = STARTUP_PROBE;
  char* argv[] = {program.data(), const_cast<char*>(ocr_url.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, STARTUP_PROBE, nullptr, nullptr, argv, environ) != 0) return std::nullopt;
  int status = 0;
  for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += limit / 500) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
    }
    platform::sleep_milliseconds(static_cast<int>((limit / 500).count()));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return std::nullopt;
}

// A service that lets connections in and never answers holds the local
// service probe and the token request for their whole time-outs (half a
// minute and more). The window must not wait for them: it shows at once and
// closing it ends the program long before any of them would end.
TEST(StartUp, ASilentServiceNeitherHoldsTheWindowNorItsClosing) {
  testsupport::SilentServer silent;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(
      run_probe("http://127.0.0.1:" + std::to_string(silent.port()), std::chrono::seconds(20)), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
