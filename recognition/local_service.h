#pragma once

// The bundled recognition service: when the program is built to use a
// service on this machine and nothing answers there, it starts yanming-ocr
// from its own folder, so that cards are read offline out of the box.

#include <string>

namespace recognition {

// Whether the URL names this machine (127.0.0.0/8, localhost or ::1).
bool is_loopback_url(const std::string& url);

// Whether anything answers HTTP at the base URL.
bool service_answers(const std::string& base_url);

// Starts the local service when the OCR base URL is a loopback address and
// nothing answers there, then waits up to `wait_ms` for it to answer. Returns
// whether the service answers afterwards.
bool ensure_local_service(int wait_ms = 3000);

// The same for a given service program and base URL (tests start a service
// of their own on a free port this way).
bool ensure_local_service(const std::string& program, const std::string& base_url, int wait_ms);

// Ends the service if this program started it.
void stop_local_service();

}  // namespace recognition
