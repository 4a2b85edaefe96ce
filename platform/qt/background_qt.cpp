// The background pool on QThreadPool; results come back through the
// application object's event queue, so they run on the UI thread in the
// order the work finished.

#include "platform/thread.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <memory>
#include <mutex>

namespace platform {
namespace {

// Enough for a batch's pictures in flight, a single recognition, the
// start-up steps and a connection test at once; more would only queue at the
// service.
constexpr int kPoolThreads = 6;

// Owned here rather than a plain static so that finishing can end its
// threads before the program's exit handlers run: a library torn down at exit
// (OpenSSL's per-thread state) must not still have threads of ours alive.
std::unique_ptr<QThreadPool>& pool() {
  static std::unique_ptr<QThreadPool> threads = [] {
    auto made = std::make_unique<QThreadPool>();
    made->setMaxThreadCount(kPoolThreads);
    return made;
  }();
  return threads;
}

// Starting and finishing take turns, so no work slips in as the pool goes.
std::mutex& pool_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void detail::start_background_work(std::function<void()> work, std::function<void()> on_done,
                                   std::weak_ptr<const void> owner, bool owned) {
  std::lock_guard lock(pool_mutex());
  if (background_work_cancelled() || !pool()) return;
  pool()->start([work = std::move(work), on_done = std::move(on_done), owner = std::move(owner),
                 owned]() mutable {
    work();
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || background_work_cancelled()) return;
    QMetaObject::invokeMethod(
        application,
        [on_done = std::move(on_done), owner = std::move(owner), owned] {
          if (owned && !owner.lock()) return;
          if (!background_work_cancelled()) on_done();
        },
        Qt::QueuedConnection);
  });
}

void finish_background_work() {
  std::unique_ptr<QThreadPool> threads;
  {
    std::lock_guard lock(pool_mutex());
    detail::cancel_background_work();
    threads = std::move(pool());
  }
  if (!threads) return;
  threads->clear();
  threads->waitForDone();
  threads.reset();  // joins its idle threads too
}

}  // namespace platform
