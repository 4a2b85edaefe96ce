#include "platform/files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {
namespace {

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// The process's file mode mask. umask() can only read it by setting it, and
// for that moment files that other threads create would get the wrong mode;
// the kernel shows it in /proc instead. Kernels too old to show it get the
// usual 022.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    char* end = nullptr;
    const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
    if (end != line.c_str() + 6) return static_cast<mode_t>(mask & 0777);
  }
  return 022;
}

}  // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

bool is_folder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::optional<std::vector<std::string>> files_in_folder(const std::string& folder) {
  // Walked with error codes: the range loop throws when a step fails.
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  std::vector<std::string> files;
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code kind_error;
    if (entry->is_directory(kind_error)) continue;
    files.push_back(entry->path().string());
  }
  if (error) return std::nullopt;
  return files;
}

bool write_file_replacing(const std::string& path, std::string_view bytes) {
  // A unique temporary beside the target, so the rename stays in one file
  // system and a crash mid-write leaves only the temporary behind.
  std::string temporary = path + ".XXXXXX";
  FdCloser file{::mkstemp(temporary.data())};
  if (file.fd < 0) return false;
  const bool written = write_all(file.fd, bytes) && ::fsync(file.fd) == 0;
  // mkstemp makes the file private; an export is an ordinary document and
  // gets the mode any new file of the user's gets.
  ::fchmod(file.fd, 0666 & ~current_umask());
  const bool closed = ::close(file.fd) == 0;
  file.fd = -1;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string run_directory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return ".";
  return program.parent_path().string();
}

bool folder_is_writable(const std::string& folder) {
  // The process's own rights (AT_EACCESS), not those of whoever started it.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

LocalDateTime local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

namespace {

// Starts a program with its standard streams on /dev/null, so that nothing it
// prints lands in ours, or with its output and error on `output_fd` when
// that is given; `search_path` looks the name up in PATH.
std::optional<pid_t> spawn_quietly(const std::string& program,
                                   const std::vector<std::string>& arguments, bool search_path,
                                   int output_fd = -1) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_fd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t child = 0;
  const int result =
      search_path ? posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ)
                  : posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return std::nullopt;
  return child;
}

}  // namespace

void open_with_default_handler(const std::string& path_or_url) {
  // xdg-open may block until the viewer ends, or not exist at all: run it on
  // a detached thread that reaps it, so the caller never waits.
  std::thread([path_or_url] {
    if (const auto child = spawn_quietly("xdg-open", {path_or_url}, true)) {
      int status = 0;
      ::waitpid(*child, &status, 0);
    }
  }).detach();
}

std::optional<int> start_program(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  const auto child = spawn_quietly(program, arguments, false);
  if (!child) return std::nullopt;
  return static_cast<int>(*child);
}

ProgramOutput::ProgramOutput(int read_end) : read_end_(read_end) {}

ProgramOutput::~ProgramOutput() {
  if (read_end_ >= 0) ::close(read_end_);
}

std::string ProgramOutput::read_available() {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(read_end_, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return bytes;  // nothing waiting (EAGAIN), or the program has closed it
  }
}

std::optional<StartedProgram> start_program_with_output(const std::string& program,
                                                        const std::vector<std::string>& arguments) {
  // Both ends close on exec: the child gets the write end only as its
  // standard output and error, so the pipe ends when the child does.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  auto output = std::make_unique<ProgramOutput>(ends[0]);
  FdCloser write_end{ends[1]};
  ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  const auto child = spawn_quietly(program, arguments, false, write_end.fd);
  if (!child) return std::nullopt;
  return StartedProgram{static_cast<int>(*child), std::move(output)};
}

int current_process_id() { return static_cast<int>(::getpid()); }

bool program_has_ended(int process_id) {
  if (process_id <= 0) return true;
  int status = 0;
  const pid_t reaped = ::waitpid(process_id, &status, WNOHANG);
  // -1: not our child any more (already reaped), so it has ended as well.
  return reaped != 0;
}

void stop_program(int process_id, int grace_ms) {
  if (process_id <= 0) return;
  ::kill(process_id, SIGTERM);
  // The program's end must not wait on a service that is busy with a request
  // nobody waits for any more: after the grace period it is killed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (program_has_ended(process_id)) return;
    sleep_milliseconds(10);
  }
  ::kill(process_id, SIGKILL);
  int status = 0;
  ::waitpid(process_id, &status, 0);
}

void sleep_milliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
