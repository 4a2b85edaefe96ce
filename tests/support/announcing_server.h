#pragma once

// A server program that tests start for their own use (an X server, a
// session bus) and that says where it listens by writing one line to a file
// descriptor we hand it. It ends with the test program, also when that
// crashes.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class AnnouncingServer {
 public:
  // `command` gives the program and its arguments for the descriptor the
  // server writes its line to. Returns when that line has come, or the
  // server has ended without one.
  explicit AnnouncingServer(const std::function<std::vector<std::string>(int fd)>& command);
  ~AnnouncingServer();  // ends the server
  AnnouncingServer(const AnnouncingServer&) = delete;
  AnnouncingServer& operator=(const AnnouncingServer&) = delete;

  // The announced line without its newline; empty when the server did not
  // start.
  const std::string& announcement() const { return announcement_; }

 private:
  pid_t pid_ = -1;
  std::string announcement_;
};

}  // namespace testsupport
