// The background pool on QThreadPool; results come back through the
// application object's event queue, so they run on the UI thread in the
// order the work finished.

#include "platform/thread.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace platform {
namespace {

// Enough for a batch's pictures in flight, a single recognition, the
// start-up steps and a connection test at once; more would only queue at the
// service.
constexpr int kPoolThreads = 6;

QThreadPool& pool() {
  static QThreadPool threads;
  static const bool sized = [] {
    threads.setMaxThreadCount(kPoolThreads);
    return true;
  }();
  (void)sized;
  return threads;
}

}  // namespace

void detail::start_background_work(std::function<void()> work, std::function<void()> on_done,
                                   std::weak_ptr<const void> owner, bool owned) {
  if (background_work_cancelled()) return;
  pool().start([work = std::move(work), on_done = std::move(on_done), owner = std::move(owner),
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
  detail::cancel_background_work();
  pool().clear();
  pool().waitForDone();
}

}  // namespace platform
