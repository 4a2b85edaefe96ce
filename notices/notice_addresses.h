#pragma once

// Web addresses fixed at build time; nothing is configured at run time.

#include <string_view>

namespace notices {

// The notice page, fetched once at start-up.
extern const std::string_view NOTICE_PAGE_ADDRESS;
// Where the clerk can leave a message for the publisher.
extern const std::string_view FEEDBACK_FORM_ADDRESS;
// The forum where the program was first published.
extern const std::string_view FORUM_ADDRESS;

}  // namespace notices
