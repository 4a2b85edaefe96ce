#pragma once

#include <string>

#include "platform/ui.h"
#include "recognition/ocr_service.h"

namespace recognition {

// Asks the OCR service for an access token with the client-credentials grant,
// with the capture button disabled meanwhile, and writes the start-up lines
// into the result box. Empty text when no token came back.
std::string fetch_access_token(ui::Window& main_window);

// The token request alone, touching no window: for any thread.
struct TokenAnswer {
  bool answered = false;  // the service answered HTTP at all
  std::string token;      // empty when none was given
  std::string error;      // the service's own words when it refused
};
TokenAnswer request_access_token(const OcrServiceAccess& service);

}  // namespace recognition
