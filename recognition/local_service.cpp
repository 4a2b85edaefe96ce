#include "recognition/local_service.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "http/url_parts.h"
#include "http/web_request.h"
#include "json/script_json.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "recognition/ocr_service.h"
#include "shell/control_names.h"

namespace recognition {
namespace {

using State = LocalServiceStatus::State;
using Clock = std::chrono::steady_clock;

// How often the watchdog looks at the service: a dead one is noticed within
// this, and a starting one is seen answering within this.
constexpr auto kWatchInterval = std::chrono::milliseconds(100);
// Loading the models takes seconds; a service that has not answered after
// this is stuck, not slow.
constexpr auto kStartLimit = std::chrono::seconds(60);
// A service that keeps dying while it starts (its port taken, its models
// damaged) is not started again and again: after this many tries in a row
// the status line says why instead.
constexpr int kRestartsInARow = 3;
// Enough of the service's output to hold its last words.
constexpr std::size_t kLogTail = 8192;

// Everything below is guarded by g_lock. Start-up, a change of settings, the
// watchdog and recognitions waiting for a restart all reach it.
std::mutex g_lock;
std::condition_variable_any g_changed;
std::string g_program;
std::string g_base_url;
int g_process = 0;  // 0: none running that this program started
std::unique_ptr<platform::ProgramOutput> g_output;
std::string g_log_tail;  // the service's output, UTF-8
Clock::time_point g_started_at;
int g_restarts_in_a_row = 0;
LocalServiceStatus g_status;
std::function<void(const LocalServiceStatus&)> g_listener;

// Only the threads that start and stop the watchdog take this one; the
// watchdog itself never does, so joining it under this lock cannot deadlock.
std::mutex g_watchdog_lock;
std::jthread g_watchdog;
bool g_watchdog_running = false;  // guarded by g_lock

void read_output() {
  if (!g_output) return;
  g_log_tail += g_output->read_available();
  if (g_log_tail.size() > kLogTail) g_log_tail.erase(0, g_log_tail.size() - kLogTail);
}

// The service's last words: its last line, or the message of its last JSON
// log line (a failure to load the models is logged that way).
std::string last_words() {
  std::string tail = g_log_tail;
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
    tail.pop_back();
  const std::size_t line_start = tail.find_last_of('\n');
  std::string line = platform::utf8_to_gb18030(
      line_start == std::string::npos ? tail : tail.substr(line_start + 1));
  if (line.starts_with("{")) {
    json::ScriptJson document;
    if (document.parse(line)) {
      const std::string message = document.get_text("message");
      if (!message.empty()) line = message;
    }
    document.destroy();
  }
  if (line.empty()) return "服务程序没有留下任何说明就退出了。";
  return line;
}

// Tells whoever shows the status, without holding the lock while it does.
void announce(std::unique_lock<std::mutex>& lock) {
  g_changed.notify_all();
  LocalServiceStatus status = g_status;
  status.process_id = g_process;
  const auto listener = g_listener;
  lock.unlock();
  if (listener) listener(status);
  lock.lock();
}

// Starts the service under g_lock. Its output goes into a pipe the watchdog
// reads, so that a service that could not start can say why. It ends by
// itself when this process has gone, also when it was killed and never came
// to stop it (--parent).
bool start_locked(State state) {
  g_log_tail.clear();
  g_output.reset();
  g_process = 0;
  auto started = platform::start_program_with_output(
      g_program, {"--port", std::to_string(http::url_port(g_base_url)), "--parent",
                  std::to_string(platform::current_process_id())});
  ++g_status.starts;
  g_started_at = Clock::now();
  if (!started) {
    g_status.state = State::failed;
    g_status.reason = "无法运行服务程序 " + platform::utf8_to_gb18030(g_program) + "。";
    return false;
  }
  g_process = started->process_id;
  g_output = std::move(started->output);
  g_status.state = state;
  g_status.reason.clear();
  return true;
}

void forget_process_locked() {
  g_process = 0;
  g_output.reset();
}

// One look at the service. Returns false when there is nothing left to watch.
bool watch_once(std::unique_lock<std::mutex>& lock) {
  if (g_process == 0) return false;
  read_output();
  const int process = g_process;
  const int starts = g_status.starts;
  if (platform::program_has_ended(process)) {
    read_output();
    const std::string reason = last_words();
    forget_process_locked();
    const bool was_ready = g_status.state == State::ready;
    if (was_ready) g_restarts_in_a_row = 0;
    // A service that died while it was first starting never worked here:
    // the clerk learns why at once rather than after several tries.
    const bool try_again =
        was_ready || (g_status.state == State::restarting && g_restarts_in_a_row < kRestartsInARow);
    if (try_again) {
      ++g_restarts_in_a_row;
      start_locked(State::restarting);
    } else {
      g_status.state = State::failed;
      g_status.reason = reason;
    }
    announce(lock);
    return g_process != 0;
  }
  if (g_status.state != State::starting && g_status.state != State::restarting) return true;
  const std::string url = g_base_url;
  lock.unlock();
  const bool answers = service_answers(url);
  lock.lock();
  if (g_process != process || g_status.starts != starts) return g_process != 0;
  if (answers) {
    g_status.state = State::ready;
    announce(lock);
  } else if (Clock::now() - g_started_at > kStartLimit) {
    platform::stop_program(process);
    forget_process_locked();
    g_status.state = State::failed;
    g_status.reason =
        "启动后 " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kStartLimit).count()) +
        " 秒内没有应答。";
    announce(lock);
    return false;
  }
  return true;
}

void watch(std::stop_token stop) {
  std::unique_lock lock(g_lock);
  while (!stop.stop_requested()) {
    g_changed.wait_for(lock, stop, kWatchInterval, [] { return false; });
    if (stop.stop_requested() || !watch_once(lock)) break;
  }
  g_watchdog_running = false;
}

void ensure_watchdog() {
  const std::lock_guard watchdog_lock(g_watchdog_lock);
  {
    const std::lock_guard lock(g_lock);
    if (g_watchdog_running) return;
    g_watchdog_running = true;
  }
  // One that has ended by itself has nothing left to do: joined at once.
  if (g_watchdog.joinable()) g_watchdog.join();
  g_watchdog = std::jthread(watch);
}

bool settled(State state) { return state != State::starting && state != State::restarting; }

}  // namespace

bool is_loopback_url(const std::string& url) {
  // The host is cut at its first colon, which an IPv6 literal has inside.
  if (http::url_host(url, true).starts_with("[::1]")) return true;
  const std::string host = http::url_host(url);
  if (host == "localhost") return true;
  const bool dotted_digits = host.find_first_not_of("0123456789.") == std::string::npos;
  return dotted_digits && host.starts_with("127.");
}

bool service_answers(const std::string& base_url) {
  http::RequestArguments arguments;
  http::web_request(base_url + "/notice", arguments);
  return arguments.raw_headers.rfind("HTTP/", 0) == 0;
}

bool ensure_local_service(int wait_ms) {
  const std::string url = ocr_base_url();
  if (!is_loopback_url(url)) {
    stop_local_service();
    return false;
  }
  return ensure_local_service(platform::run_directory() + "/yanming-ocr", url, wait_ms);
}

bool ensure_local_service(const std::string& program, const std::string& base_url, int wait_ms) {
  if (!is_loopback_url(base_url)) return false;
  if (service_answers(base_url)) return true;
  {
    std::unique_lock lock(g_lock);
    const bool ours_is_starting =
        g_process != 0 && g_base_url == base_url && !settled(g_status.state);
    if (!ours_is_starting) {
      // One started service at a time: one for an address no longer in use
      // would only hold its memory.
      if (g_process != 0) platform::stop_program(g_process);
      g_program = program;
      g_base_url = base_url;
      g_restarts_in_a_row = 0;
      const bool started = start_locked(State::starting);
      announce(lock);
      if (!started) return false;
    }
  }
  ensure_watchdog();
  // The models take a moment to load; the start-up requests wait for them.
  // A service that could not start (no Node.js, port taken) has ended: the
  // start-up requests need not wait for it.
  std::unique_lock lock(g_lock);
  g_changed.wait_for(lock, std::chrono::milliseconds(wait_ms),
                     [] { return settled(g_status.state); });
  return g_status.state == State::ready && g_base_url == base_url;
}

void stop_local_service() {
  {
    const std::lock_guard watchdog_lock(g_watchdog_lock);
    g_watchdog.request_stop();
    if (g_watchdog.joinable()) g_watchdog.join();
  }
  std::unique_lock lock(g_lock);
  if (g_process != 0) platform::stop_program(g_process);
  forget_process_locked();
  if (g_status.state == State::none) return;
  g_status.state = State::none;
  g_status.reason.clear();
  announce(lock);
}

LocalServiceStatus local_service_status() {
  const std::lock_guard lock(g_lock);
  LocalServiceStatus status = g_status;
  status.process_id = g_process;
  return status;
}

std::string local_service_status_line(const LocalServiceStatus& status) {
  switch (status.state) {
    case State::none:
      return {};
    case State::starting:
      return "本机离线识别服务正在启动……";
    case State::ready:
      return "本机离线识别服务已就绪，图片只在本机识别，不上传网络。";
    case State::restarting:
      return "本机离线识别服务意外停止，正在重新启动……";
    case State::failed:
      return "本机离线识别服务无法启动：" + status.reason;
  }
  return {};
}

void show_local_service_status(ui::Window& main_window) {
  ui::Window* window = &main_window;
  const std::weak_ptr<const void> window_open = main_window.lifetime();
  auto show = [window, window_open](const LocalServiceStatus& status) {
    const std::string line = local_service_status_line(status);
    if (line.empty()) return;
    // Posted, never waited for: the UI thread may itself be waiting for the
    // watchdog (at the program's end).
    ui::post_to_ui_thread([window, window_open, line] {
      if (window_open.lock()) window->set_text(shell::公告, line);
    });
  };
  LocalServiceStatus now;
  {
    const std::lock_guard lock(g_lock);
    g_listener = show;
    now = g_status;
  }
  show(now);
}

bool local_service_came_back(const std::string& base_url, int starts_before, int wait_ms) {
  std::unique_lock lock(g_lock);
  if (g_base_url != base_url || g_status.state == State::none) return false;
  // The request may have failed in the moment the service died, before the
  // watchdog saw it: give it a few looks.
  if (g_status.state == State::ready && g_status.starts == starts_before) {
    g_changed.wait_for(lock, kWatchInterval * 5, [starts_before] {
      return g_status.state != State::ready || g_status.starts != starts_before;
    });
    if (g_status.state == State::ready && g_status.starts == starts_before) return false;
  }
  g_changed.wait_for(lock, std::chrono::milliseconds(wait_ms),
                     [] { return settled(g_status.state); });
  return g_status.state == State::ready && g_base_url == base_url;
}

}  // namespace recognition
