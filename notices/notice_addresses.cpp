#include "notices/notice_addresses.h"

namespace notices {

// The build passes these in (CMake cache variables of the same names).
const std::string_view NOTICE_PAGE_ADDRESS = YANMING_NOTICE_URL;
const std::string_view FEEDBACK_FORM_ADDRESS = YANMING_FEEDBACK_URL;
const std::string_view FORUM_ADDRESS = YANMING_FORUM_URL;

}  // namespace notices
