#pragma once

#include <cstdint>
#include <string>

#include "platform/ui.h"
#include "recognition/ocr_service.h"

namespace recognition {

// The access token every request to the OCR service carries. It is held here
// alone, and every write names the generation it was asked for in: a change
// of service begins a new generation, so that a token asked for before it,
// however late it comes, never replaces one asked for since. Any thread.
using TokenGeneration = std::uint64_t;
std::string access_token();
TokenGeneration access_token_generation();
// Keeps `token` unless a newer generation began after `generation`; true when
// kept.
bool keep_access_token(const std::string& token, TokenGeneration generation);
// The service changed: its old token is dropped at once, and the new
// generation is returned for the renewal.
TokenGeneration forget_access_token();

// Asks the OCR service for an access token with the client-credentials grant.
// Touches no window, so it may run on any thread. No token unless a whole
// answer with a 2xx status brought one: an answer that broke off, an error
// page or an OAuth error gives none, as a failed connection does.
struct TokenAnswer {
  bool answered = false;  // the service answered HTTP at all
  std::string token;      // empty when the answer broke off, is not 2xx, or carries none
  std::string error;      // the service's own words when it refused
};
TokenAnswer request_access_token(const OcrServiceAccess& service);
// The same with the service in use now; the token alone.
std::string request_access_token();
// Asks the service in use for a token and keeps it, unless a newer generation
// began after `generation`. Returns the token that came (empty when none).
std::string renew_access_token(TokenGeneration generation);

// The start-up line that names the service in use: the cloud's daily free
// quota, the bundled service on this machine (offline, no limit), or an
// office's own service by its host.
std::string service_in_use_line(const std::string& base_url);

// The start-up steps around that request, on the UI thread: the capture
// button disabled and the waiting line while the token is awaited, then the
// start-up lines that say whether it came, and the button enabled again.
void show_token_awaited(ui::Window& main_window);
void show_token_outcome(ui::Window& main_window, const std::string& token);

// All three in order on the calling thread, keeping the token. Empty text
// when no token came.
std::string fetch_access_token(ui::Window& main_window);

}  // namespace recognition
