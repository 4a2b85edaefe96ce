#pragma once

// Web addresses fixed at build time. The notice page's address is a default
// that the user's settings may replace.

#include <string>
#include <string_view>

namespace notices {

// The notice page, fetched once at start-up: the compiled-in address, and
// the one in use.
extern const std::string_view NOTICE_PAGE_ADDRESS;
std::string notice_page_address();
void use_notice_page_address(const std::string& address);
// Where the clerk can leave a message for the publisher.
extern const std::string_view FEEDBACK_FORM_ADDRESS;
// The forum where the program was first published.
extern const std::string_view FORUM_ADDRESS;

}  // namespace notices
