#include "notices/notice_addresses.h"

#include <mutex>

namespace notices {
namespace {

std::mutex g_address_lock;

std::string& address_in_use() {
  static std::string address(NOTICE_PAGE_ADDRESS);
  return address;
}

}  // namespace

// The build passes these in (CMake cache variables of the same names).
const std::string_view NOTICE_PAGE_ADDRESS = YANMING_NOTICE_URL;
const std::string_view FEEDBACK_FORM_ADDRESS = YANMING_FEEDBACK_URL;
const std::string_view FORUM_ADDRESS = YANMING_FORUM_URL;

std::string notice_page_address() {
  const std::lock_guard lock(g_address_lock);
  return address_in_use();
}

void use_notice_page_address(const std::string& address) {
  const std::lock_guard lock(g_address_lock);
  address_in_use() = address;
}

}  // namespace notices
