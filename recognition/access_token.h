#pragma once

#include <string>

#include "platform/ui.h"
#include "recognition/ocr_service.h"

namespace recognition {

// Asks the OCR service for an access token with the client-credentials grant,
// with the capture button disabled meanwhile, and writes the start-up lines
// into the result box. Empty text when no token came back.
std::string fetch_access_token(ui::Window& main_window);

// The token request alone, on any thread, touching no widget.
struct TokenAnswer {
  bool answered = false;  // the service answered HTTP at all
  std::string token;      // empty when the answer broke off, is not 2xx, or carries none
  std::string error;      // the service's own words when it refused
};
TokenAnswer request_access_token(const OcrServiceAccess& service);
// The same with the service in use now; the token alone.
std::string request_access_token();

}  // namespace recognition
