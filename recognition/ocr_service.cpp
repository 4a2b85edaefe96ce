#include "recognition/ocr_service.h"

namespace recognition {

const char* const OCR_API_KEY = YANMING_API_KEY;
const char* const OCR_SECRET_KEY = YANMING_SECRET_KEY;

namespace {

std::string& base_url() {
  static std::string url = YANMING_OCR_BASE_URL;
  return url;
}

}  // namespace

const std::string& ocr_base_url() { return base_url(); }

void set_ocr_base_url_for_tests(const std::string& url) { base_url() = url; }

}  // namespace recognition
