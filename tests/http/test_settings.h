#pragma once

// What every HTTP test shares: one test certificate authority, trusted by the
// client, and short time-outs so that a silent server costs a second or two.

#include "tests/support/test_certificates.h"

#include <string>
#include <vector>

namespace httptest {

testsupport::TestAuthority& authority();

// Trusts the authority and shortens the time-outs; `connect_to` sends
// requests for one host:port to another (see platform/http.h).
void use_test_settings(std::vector<std::string> connect_to = {});

// The UTF-8 bytes of a u8 literal, whatever the compiler makes of "" literals.
std::string utf8(const char8_t* text);

}  // namespace httptest
