#pragma once

// Small operations on the GBK text of header lines and cookie lists. Every
// search steps over double-byte characters whole, so a marker is never found
// straddling two characters, and trimming removes only spaces: the ASCII
// space and the ideographic space of GBK (A1 A1), never tabs or line breaks.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace http {

// Byte index of the first character boundary at or after `from` where `what`
// stands; npos when it is nowhere. Case is folded for ASCII letters only.
std::size_t find_text(std::string_view text, std::string_view what, std::size_t from = 0,
                      bool ignore_case = false);

// ASCII letters to lower case; the bytes of double-byte characters unchanged.
std::string lower_ascii(std::string_view text);

std::string trim_spaces(std::string_view text);
std::string remove_spaces(std::string_view text);

// Pieces between separators: empty pieces between two separators are kept,
// there is no piece after a final separator and none for an empty text.
std::vector<std::string> split_text(std::string_view text, std::string_view separator);

// The text after the first ":" of a header line, trimmed; "" without ":".
std::string header_value(std::string_view line);

// The name of a cookie item: the text before its first "=", trimmed; the whole
// item, trimmed, when it has no "=".
std::string cookie_name(std::string_view item);

// Merges the cookies an answer set (`new_cookies`) into those held before
// (`old_cookies`): the answer's cookies first, in its order, then the earlier
// ones it did not set again; a cookie whose value is "deleted" goes. Both
// arguments lose all their spaces; `old_cookies` receives the merge, items
// joined by "; ", which is also returned.
std::string merge_cookies(std::string& old_cookies, std::string& new_cookies);

}  // namespace http
