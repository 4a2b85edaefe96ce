#include "recognition/ocr_service.h"

#include <mutex>

namespace recognition {
namespace {

std::mutex g_service_lock;

OcrServiceAccess& service_in_use() {
  static OcrServiceAccess access = compiled_ocr_service();
  return access;
}

}  // namespace

OcrServiceAccess compiled_ocr_service() {
  return {YANMING_OCR_BASE_URL, YANMING_API_KEY, YANMING_SECRET_KEY};
}

OcrServiceAccess ocr_service() {
  const std::lock_guard lock(g_service_lock);
  return service_in_use();
}

void use_ocr_service(const OcrServiceAccess& access) {
  const std::lock_guard lock(g_service_lock);
  service_in_use() = access;
}

std::string ocr_base_url() { return ocr_service().base_url; }

void set_ocr_base_url_for_tests(const std::string& url) {
  const std::lock_guard lock(g_service_lock);
  service_in_use().base_url = url;
}

}  // namespace recognition
