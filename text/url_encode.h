#pragma once

// Percent-escaping of a value for an application/x-www-form-urlencoded body.
// Works on bytes: every byte outside the safe set (letters, digits, "-" and
// ".") becomes "%" and two upper-case hexadecimal digits; a space is %20,
// never "+".

#include <string>
#include <string_view>

namespace text {

// `text` is the program's GB18030 text. With `keep_safe_chars` the safe
// bytes stay as they are, otherwise every byte is escaped. With `as_utf8` the
// text is converted to UTF-8 first, otherwise its own bytes are escaped.
std::string url_encode(std::string_view text, bool keep_safe_chars = false, bool as_utf8 = false);

}  // namespace text
