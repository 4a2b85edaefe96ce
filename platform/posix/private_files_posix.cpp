#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform {

bool make_private_folder(const std::string& path) {
  const std::filesystem::path folder(path);
  if (folder.empty()) return false;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !std::filesystem::is_directory(parent, error) &&
        !make_private_folder(parent.string())) {
      return false;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return ::chmod(path.c_str(), 0700) == 0;
}

bool make_private_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool made = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return made;
}

std::string move_aside(const std::string& path, const std::string& suffix) {
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string target =
        path + suffix + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
    // A hard link fails when the name is taken, where rename would replace it.
    if (::link(path.c_str(), target.c_str()) == 0) {
      if (::unlink(path.c_str()) == 0) return target;
      ::unlink(target.c_str());
      return {};
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

ExclusiveLock::ExclusiveLock(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    state_ = State::held;
  } else {
    state_ = errno == EWOULDBLOCK ? State::held_elsewhere : State::unavailable;
  }
}

ExclusiveLock::~ExclusiveLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
