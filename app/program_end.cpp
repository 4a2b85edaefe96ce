#include "app/program_end.h"

#include "platform/thread.h"
#include "recognition/local_service.h"
#include "scan/scan_job.h"

namespace app {

int end_program(int exit_code) {
  // A scan waits on the device, not on a deadline: it is cancelled, or the
  // join below would wait for the feeder to run empty.
  scan::cancel_scan();
  platform::finish_background_work();
  recognition::stop_local_service();
  return exit_code;
}

}  // namespace app
