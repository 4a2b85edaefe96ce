#include "recognition/local_service.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "http/url_parts.h"
#include "http/web_request.h"
#include "platform/files.h"
#include "recognition/ocr_service.h"

namespace recognition {
namespace {

// Start-up and a change of settings may each start the service; the program's
// end stops the one that runs.
std::mutex g_service_lock;
std::optional<int> g_started_service;

void remember_started(std::optional<int> service) {
  std::lock_guard lock(g_service_lock);
  g_started_service = service;
}

// One started service at a time: one for an address no longer in use would
// only hold its memory. The service ends by itself when this process has
// gone, also when it was killed and never came to stop it.
std::optional<int> start_service(const std::string& program, const std::string& base_url) {
  std::lock_guard lock(g_service_lock);
  if (g_started_service) platform::stop_program(*g_started_service);
  g_started_service = platform::start_program(
      program, {"--port", std::to_string(http::url_port(base_url)), "--parent",
                std::to_string(platform::current_process_id())});
  return g_started_service;
}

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
  return ensure_local_service(platform::run_directory() + "/yanming-ocr", ocr_base_url(), wait_ms);
}

bool ensure_local_service(const std::string& program, const std::string& base_url, int wait_ms) {
  if (!is_loopback_url(base_url)) return false;
  if (service_answers(base_url)) return true;
  const std::optional<int> started = start_service(program, base_url);
  if (!started) return false;
  // The models take a moment to load; the start-up requests wait for them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (service_answers(base_url)) return true;
    // A service that could not start (no Node.js, port taken) has ended: the
    // start-up requests need not wait for it.
    if (platform::program_has_ended(*started)) {
      remember_started(std::nullopt);
      return false;
    }
    platform::sleep_milliseconds(100);
  }
  return false;
}

void stop_local_service() {
  const std::lock_guard lock(g_service_lock);
  if (g_started_service) platform::stop_program(*g_started_service);
  g_started_service.reset();
}

}  // namespace recognition
