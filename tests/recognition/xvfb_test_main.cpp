#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "tests/support/announcing_server.h"

// Display tests bring their own X server: a private Xvfb on a free display,
// chosen by the server itself (-displayfd), ended when the tests end.
namespace {

// ":N", or empty when the server did not start. Xvfb writes its display
// number and a newline once it accepts connections.
std::string display_of(const testsupport::AnnouncingServer& xvfb) {
  return xvfb.announcement().empty() ? std::string() : ":" + xvfb.announcement();
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Tests of large scale factors ask for a larger screen.
  const char* size = std::getenv("YANMING_XVFB_SCREEN");
  const testsupport::AnnouncingServer xvfb([size](int fd) {
    return std::vector<std::string>{"Xvfb",   "-displayfd", std::to_string(fd),
                                    "-screen", "0",          size ? size : "1024x768x24",
                                    "-nolisten", "tcp",      "-noreset"};
  });
  const std::string display = display_of(xvfb);
  if (display.empty()) {
    std::fprintf(stderr, "Xvfb could not be started\n");
    return 1;
  }
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  // An X11 session: the toolkit grabs the screen, whatever session the tests
  // were started from.
  setenv("XDG_SESSION_TYPE", "x11", 1);
  int result = 0;
  {
    ui::Application application(argc, argv);
    ui::set_abort_on_control_errors(true);
    result = RUN_ALL_TESTS();
  }
  return result;
}
