#pragma once

// Conversions between the program's GBK text (code page 936) and the UTF-8 of
// the outside world. Never throws; a character that the target lacks becomes
// a question mark, as the Windows conversions the program grew up with did.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// GBK bytes to UTF-8. Bytes that are not GBK become "?".
std::string gbk_to_utf8(std::string_view gbk);

// UTF-8 bytes to GBK. Invalid UTF-8 and characters that GBK lacks become "?".
// A NUL character is kept; cutting at it is the caller's business.
std::string utf8_to_gbk(std::string_view utf8);

// utf8_to_gbk that first joins a letter and the combining accents after it
// into the accented letter where GBK has one ("e" + U+0301 gives é, "u" +
// U+0308 + U+0304 gives ǖ), as the Windows conversion with WC_COMPOSITECHECK
// does. Pairs without such a letter stay apart (the accent becomes "?").
std::string utf8_to_gbk_composing(std::string_view utf8);

// Between any two character sets iconv knows by name ("UTF-8", "GB2312",
// "CP936"). Characters that the target lacks become "?"; nullopt only when
// iconv does not know one of the names.
std::optional<std::string> convert_charset(std::string_view text, const char* from, const char* to);

}  // namespace platform
