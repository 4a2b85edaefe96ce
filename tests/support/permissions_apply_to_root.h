#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

#include <optional>

namespace testsupport {

// While it lives, the calling thread checks file permissions as an ordinary
// user would: root's file-system uid is changed, which drops its right to
// read and write anywhere, for this thread only.
class PermissionsApplyToRoot {
 public:
  PermissionsApplyToRoot() {
    if (::geteuid() == 0) old_uid_ = static_cast<uid_t>(::setfsuid(kNobody));
  }
  ~PermissionsApplyToRoot() {
    if (old_uid_) ::setfsuid(*old_uid_);
  }
  PermissionsApplyToRoot(const PermissionsApplyToRoot&) = delete;
  PermissionsApplyToRoot& operator=(const PermissionsApplyToRoot&) = delete;
  // setfsuid reports no failure; asking with an invalid uid reads the current one.
  bool in_effect() const { return !old_uid_ || ::setfsuid(static_cast<uid_t>(-1)) == kNobody; }

 private:
  static constexpr uid_t kNobody = 65534;
  std::optional<uid_t> old_uid_;
};

}  // namespace testsupport
