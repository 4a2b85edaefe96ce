#pragma once

// SANE's virtual backends stay mapped to the end of the test program.
//
// The test backend leaks the buffer of a reader thread it cancels; that is
// listed for LeakSanitizer by the backend's name (tests/lsan.supp). But
// sane_exit unloads the backends before LeakSanitizer looks, and a leak in
// an unloaded library has no name to match. Loading them first, never to be
// unloaded, keeps the name; the program under test is not changed.

#include <dlfcn.h>

#include <string>

namespace testsupport {

inline const bool sane_backends_kept = [] {
  for (const char* backend : {"libsane-test.so.1", "libsane-pnm.so.1"}) {
    const std::string path = std::string(YANMING_SANE_BACKEND_DIR) + "/" + backend;
    dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
  }
  return true;
}();

}  // namespace testsupport
