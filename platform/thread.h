#pragma once

#include <functional>

namespace platform {

// Runs `routine` on a new detached thread and returns at once. The routine
// must capture by value: nothing on the starting thread waits for it.
void start_thread(std::function<void()> routine);

}  // namespace platform
