#pragma once

// The fixed messages for the OCR service's error codes.

#include <optional>
#include <string>

namespace recognition {

inline constexpr const char* OCR_ERROR_PREFIX = "没有识别到文本!\r\n产生原因:";

// The message for a listed code, compared as text exactly as the answer's
// "error_code" reads (216633 gives "216633"); nothing for any other code.
std::optional<std::string> ocr_error_message(const std::string& code);

}  // namespace recognition
