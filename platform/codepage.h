#pragma once

// Conversions between the program's text, GB18030 bytes, and the UTF-8 of
// the outside world. GB18030 keeps every GBK (code page 936) character in its
// GBK bytes and encodes every other Unicode character as well, so no name
// character is lost on the way in or out. Never throws; bytes that are not
// text of the source set become a question mark.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// GB18030 bytes to UTF-8. Bytes that are not GB18030 become "?".
std::string gb18030_to_utf8(std::string_view text);

// UTF-8 bytes to GB18030. Invalid UTF-8 becomes "?". A NUL character is
// kept; cutting at it is the caller's business.
std::string utf8_to_gb18030(std::string_view utf8);

// utf8_to_gb18030 that first joins a letter and the combining accents after
// it into the accented letter where GBK has one ("e" + U+0301 gives é, "u" +
// U+0308 + U+0304 gives ǖ), as the Windows conversion with WC_COMPOSITECHECK
// does, so that such text keeps the two-byte form spreadsheets on Chinese
// Windows read. Other pairs stay apart, each character encoded as it is.
std::string utf8_to_gb18030_composing(std::string_view utf8);

// Between any two character sets iconv knows by name ("UTF-8", "GB2312",
// "GB18030"). Characters that the target lacks become "?"; nullopt only when
// iconv does not know one of the names.
std::optional<std::string> convert_charset(std::string_view text, const char* from, const char* to);

}  // namespace platform
