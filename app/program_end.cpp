#include "app/program_end.h"

#include <cstdio>
#include <cstdlib>

#include "recognition/local_service.h"

namespace app {

void end_program(int exit_code) {
  recognition::stop_local_service();
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

}  // namespace app
