#pragma once

// The one way work leaves the UI thread: a small bounded pool of threads.
// The work touches no window; what it brings is handed to `on_done` on the UI
// thread. Work tied to a window (its lifetime()) is dropped unshown once that
// window has closed. At the program's end the pool stops taking work, tells
// the running work to give up (background_work_cancelled) and is joined.

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform {

namespace detail {
// `owner` is ignored unless `owned`.
void start_background_work(std::function<void()> work, std::function<void()> on_done,
                           std::weak_ptr<const void> owner, bool owned);
// Makes background_work_cancelled() true from now on.
void cancel_background_work();

// Carries the work's result, if any, from the pool thread to the UI thread.
template <typename Work, typename Done>
std::pair<std::function<void()>, std::function<void()>> with_result(Work work, Done on_done) {
  using Result = std::invoke_result_t<Work&>;
  if constexpr (std::is_void_v<Result>) {
    return {std::move(work), std::move(on_done)};
  } else {
    auto result = std::make_shared<std::optional<Result>>();
    return {[work = std::move(work), result]() mutable { result->emplace(work()); },
            [on_done = std::move(on_done), result]() mutable { on_done(std::move(**result)); }};
  }
}
}  // namespace detail

// Runs `work()` on the pool, then `on_done(result)` (or `on_done()` for work
// that returns nothing) on the UI thread. Returns at once; from the UI thread.
template <typename Work, typename Done>
void run_in_background(Work work, Done on_done) {
  auto [run, done] = detail::with_result(std::move(work), std::move(on_done));
  detail::start_background_work(std::move(run), std::move(done), {}, false);
}

// The same, with the result dropped when `owner` has expired by the time it
// comes back (its window has closed).
template <typename Work, typename Done>
void run_in_background(Work work, Done on_done, std::weak_ptr<const void> owner) {
  auto [run, done] = detail::with_result(std::move(work), std::move(on_done));
  detail::start_background_work(std::move(run), std::move(done), std::move(owner), true);
}

// True once the program has begun to end: long waits (HTTP transfers, the
// bundled service's start) give up early so that the pool can be joined.
bool background_work_cancelled();

// At the program's end, on the UI thread: drops work not yet started, lets
// running work see background_work_cancelled(), and waits for it to end.
// Results not yet delivered are dropped.
void finish_background_work();

}  // namespace platform
