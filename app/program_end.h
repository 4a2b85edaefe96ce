#pragma once

namespace app {

// Ends the process once its event loop has ended. Recognition jobs may still
// wait on the service: the process leaves without waiting for them or tearing
// down what they use, after stopping the bundled service if it started it.
[[noreturn]] void end_program(int exit_code);

}  // namespace app
