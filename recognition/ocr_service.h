#pragma once

// What the program fixes of the OCR service it calls: where it is, its three
// operations and the client credentials. All compiled in; nothing is read at
// run time.

#include <string>

namespace recognition {

inline constexpr const char* OCR_TOKEN_PATH = "/oauth/2.0/token";
inline constexpr const char* OCR_IDCARD_PATH = "/rest/2.0/ocr/v1/idcard";
inline constexpr const char* OCR_GENERAL_PATH = "/rest/2.0/ocr/v1/general_basic";
extern const char* const OCR_API_KEY;
extern const char* const OCR_SECRET_KEY;
inline constexpr const char* FORM_CONTENT_TYPE = "Content-Type:application/x-www-form-urlencoded";

// Scheme, host and port of the service, without a trailing slash.
const std::string& ocr_base_url();
// Tests point the program at their own server.
void set_ocr_base_url_for_tests(const std::string& base_url);

inline std::string ocr_url(const char* path) { return ocr_base_url() + path; }

}  // namespace recognition
