#pragma once

// The bundled recognition service: when the program is built to use a
// service on this machine and nothing answers there, it starts yanming-ocr
// from its own folder, so that cards are read offline out of the box. A
// service the program started is watched: when it dies it is started again,
// and the status line says what is going on.

#include <functional>
#include <string>

#include "platform/ui.h"

namespace recognition {

// Whether the URL names this machine (127.0.0.0/8, localhost or ::1).
bool is_loopback_url(const std::string& url);

// Whether anything answers HTTP at the base URL.
bool service_answers(const std::string& base_url);

// Starts the local service when the OCR base URL is a loopback address and
// nothing answers there, then waits up to `wait_ms` for it to answer. Returns
// whether the service answers afterwards. A service still loading its models
// when the wait ends goes on starting, watched. With an address elsewhere, a
// service this program started is stopped: it would only hold its memory.
bool ensure_local_service(int wait_ms = 3000);

// The same for a given service program and base URL (tests start a service
// of their own on a free port this way).
bool ensure_local_service(const std::string& program, const std::string& base_url, int wait_ms);

// Ends the service if this program started it, and the watching.
void stop_local_service();

// What the program knows of the service it started.
struct LocalServiceStatus {
  enum class State {
    none,        // the program started no service (a remote one, or one already running)
    starting,    // started, loading its models
    ready,       // answering
    restarting,  // it died and is being started again
    failed,      // it could not be started; `reason` says why
  };
  State state = State::none;
  std::string reason;  // failed: the last line the service wrote, program text
  int starts = 0;      // how many times the program has started it
  int process_id = 0;  // the running service's, 0 when none
};

LocalServiceStatus local_service_status();

// The status line for MainWindow (program text); empty for State::none.
std::string local_service_status_line(const LocalServiceStatus& status);

// Shows the status line in MainWindow's notice label now and at every change
// from here on, while the window is open. Any thread may cause a change; the
// label is written on the UI thread.
void show_local_service_status(ui::Window& main_window);

// After a request to the service at `base_url` got no answer: when that is
// the service this program watches and it died (or has been started again
// since `starts_before`), waits up to `wait_ms` until it answers again.
// Whether it does: the request is then worth sending once more. False at once
// for any other service, and for a watched one that is still running.
bool local_service_came_back(const std::string& base_url, int starts_before, int wait_ms = 60000);

}  // namespace recognition
