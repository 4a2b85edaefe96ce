#include "tests/support/announcing_server.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

AnnouncingServer::AnnouncingServer(const std::function<std::vector<std::string>(int fd)>& command) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return;
  // Built before the fork: the child only execs.
  const std::vector<std::string> arguments = command(pipe_fds[1]);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // The server must not outlive a test program that crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(pipe_fds[0]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  if (pid_ > 0) {
    char c = 0;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') announcement_ += c;
  }
  close(pipe_fds[0]);
}

AnnouncingServer::~AnnouncingServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace testsupport
