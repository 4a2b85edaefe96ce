#include "platform/thread.h"

#include <thread>

namespace platform {

void start_thread(std::function<void()> routine) { std::thread(std::move(routine)).detach(); }

}  // namespace platform
