#pragma once

#include <string>

#include "platform/ui.h"

namespace recognition {

// Asks the OCR service for an access token with the client-credentials grant,
// with the capture button disabled meanwhile, and writes the start-up lines
// into the result box. Empty text when no token came back.
std::string fetch_access_token(ui::Window& main_window);

// The token request alone, on any thread, touching no widget. Empty text
// when the answer broke off, is not 2xx, or carries no token.
std::string request_access_token();

}  // namespace recognition
