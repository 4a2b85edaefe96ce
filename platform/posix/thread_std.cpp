#include "platform/thread.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> g_cancelled{false};

}  // namespace

bool background_work_cancelled() { return g_cancelled.load(); }

void detail::cancel_background_work() { g_cancelled.store(true); }

}  // namespace platform
