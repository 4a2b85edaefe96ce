#pragma once

// What the program fixes of the OCR service it calls: its three operations,
// and where it is with the client credentials. The address and credentials
// are compiled in as defaults; the user's settings and the command line may
// replace them while the program runs.

#include <string>

namespace recognition {

inline constexpr const char* OCR_TOKEN_PATH = "/oauth/2.0/token";
inline constexpr const char* OCR_IDCARD_PATH = "/rest/2.0/ocr/v1/idcard";
inline constexpr const char* OCR_GENERAL_PATH = "/rest/2.0/ocr/v1/general_basic";
inline constexpr const char* FORM_CONTENT_TYPE = "Content-Type:application/x-www-form-urlencoded";

struct OcrServiceAccess {
  std::string base_url;  // scheme, host and port, without a trailing slash
  std::string api_key;
  std::string secret_key;
  bool operator==(const OcrServiceAccess&) const = default;
};

// The values the program was built with.
OcrServiceAccess compiled_ocr_service();

// The values in use now; any thread may read them while the UI thread
// replaces them.
OcrServiceAccess ocr_service();
void use_ocr_service(const OcrServiceAccess& access);

std::string ocr_base_url();
// Tests point the program at their own server.
void set_ocr_base_url_for_tests(const std::string& base_url);

inline std::string ocr_url(const char* path) { return ocr_base_url() + path; }

}  // namespace recognition
