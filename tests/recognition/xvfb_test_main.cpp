#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui.h"

// Display tests bring their own X server: a private Xvfb on a free display,
// chosen by the server itself (-displayfd), ended when the tests end.
namespace {

class PrivateXvfb {
 public:
  PrivateXvfb() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The server must not outlive a test program that crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(pipe_fds[0]);
      const std::string fd = std::to_string(pipe_fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    if (pid_ > 0) display_ = read_display_number(pipe_fds[0]);
    close(pipe_fds[0]);
  }
  ~PrivateXvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  // The server writes its display number and a newline once it accepts
  // connections.
  static std::string read_display_number(int fd) {
    std::string number;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') number += c;
    return number.empty() ? std::string() : ":" + number;
  }
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  PrivateXvfb xvfb;
  if (xvfb.display().empty()) {
    std::fprintf(stderr, "Xvfb could not be started\n");
    return 1;
  }
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  int result = 0;
  {
    ui::Application application(argc, argv);
    ui::set_abort_on_control_errors(true);
    result = RUN_ALL_TESTS();
  }
  return result;
}
