#pragma once

namespace app {

// Once the event loop has ended: the work still running in the background is
// told to give up and joined, and the bundled service is stopped if this
// program started it. Returns the exit code for main() to return.
int end_program(int exit_code);

}  // namespace app
