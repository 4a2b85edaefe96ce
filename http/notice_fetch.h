#pragma once

// Downloads the notice page: its own small fixed request, apart from the
// request engine. One POST, two header lines, no cookies, no proxy, no
// redirect followed; only a whole answer with a 2xx status is a page, taken
// as UTF-8. It ends within 15 s and reads at most 2 MB.

#include <string>
#include <string_view>

namespace http {

// The page as GB2312 text (characters it lacks become "?", a NUL character
// ends it); "" when no request could be made, nothing or not all of it came
// back, or the status is not 2xx.
// Certificates are verified; without `check_certificate` an expired
// certificate or one for another name is accepted, nothing else.
std::string fetch_notice_page(std::string_view url, std::string_view body = {},
                              bool check_certificate = true);

}  // namespace http
