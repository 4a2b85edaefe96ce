#include "tests/http/test_settings.h"

#include "platform/http.h"

#include <chrono>

namespace httptest {

testsupport::TestAuthority& authority() {
  static testsupport::TestAuthority shared;
  return shared;
}

void use_test_settings(std::vector<std::string> connect_to) {
  platform::HttpTestSettings settings;
  settings.extra_ca_file = authority().ca_file();
  settings.connect_timeout = std::chrono::milliseconds(1500);
  settings.idle_timeout = std::chrono::seconds(1);
  settings.connect_to = std::move(connect_to);
  platform::set_http_test_settings(settings);
}

std::string utf8(const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); }

}  // namespace httptest
