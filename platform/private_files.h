#pragma once

// Files that hold personal data and must stay the user's own: the records
// store's folder and files, and the lock that keeps a second running copy of
// the program out of them. Paths are the file system's own bytes.

#include <string>

namespace platform {

// The program's data folder (the desktop's place for an application's data,
// ~/.local/share/yanming), not made yet.
std::string app_data_folder();

// Makes the folder, and any missing folder above it, readable by its owner
// only (0700); an existing folder is made owner-only. False when it cannot be.
bool make_private_folder(const std::string& path);

// Creates the file empty and owner-only (0600) when it is missing; an
// existing one is made owner-only. False when neither can be done.
bool make_private_file(const std::string& path);

// Renames `path` to `path` + `suffix`, or to `path` + `suffix` + "-2", "-3" …
// when that name is taken: nothing is ever replaced. The new path, or empty
// when the file could not be moved.
std::string move_aside(const std::string& path, const std::string& suffix);

// An exclusive advisory lock on a file beside the data it guards, held while
// the object lives and released by the system however the process ends.
class ExclusiveLock {
 public:
  enum class State { held, held_elsewhere, unavailable };
  explicit ExclusiveLock(const std::string& path);
  ~ExclusiveLock();
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  State state() const { return state_; }

 private:
  int fd_ = -1;
  State state_ = State::unavailable;
};

}  // namespace platform
