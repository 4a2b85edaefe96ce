#include "text/url_encode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text/base64.h"

namespace {

using text::url_encode;

struct UrlCase {
  const char* what;
  std::string text;
  bool keep_safe_chars;
  bool as_utf8;
  std::string expected;
};

class UrlEncode : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlEncode, EscapesBytes) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(url_encode(c.text, c.keep_safe_chars, c.as_utf8), c.expected) << c.what;
}

// 中 is D6 D0 in GBK and E4 B8 AD in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlEncode,
    testing::Values(
        UrlCase{"worked example, safe, utf-8", "a b+/中", true, true, "a%20b%2B%2F%E4%B8%AD"},
        UrlCase{"worked example, safe, gbk", "a b+/中", true, false, "a%20b%2B%2F%D6%D0"},
        UrlCase{"worked example, all, utf-8", "a b+/中", false, true, "%61%20%62%2B%2F%E4%B8%AD"},
        UrlCase{"worked example, all, gbk", "a b+/中", false, false, "%61%20%62%2B%2F%D6%D0"},
        UrlCase{"empty, safe, utf-8", "", true, true, ""},
        UrlCase{"empty, all, gbk", "", false, false, ""},
        UrlCase{"leading zero below 16", "\t", true, false, "%09"},
        UrlCase{"zero byte kept and escaped", std::string("a\0b", 3), true, false, "a%00b"},
        UrlCase{"upper-case hexadecimal", "\xAB", true, false, "%AB"},
        UrlCase{"digits and letters escaped too", "Az09", false, false, "%41%7A%30%39"},
        UrlCase{"base64 padding", "ab+/=", true, true, "ab%2B%2F%3D"}));

// Exactly "-", ".", digits and ASCII letters pass unescaped; "/" sits between
// "." and "0" and "_", "~", "*" lie next to safe ranges, so off-by-one ranges
// show here.
TEST(UrlEncode, SafeSetIsExactlyLettersDigitsDashDot) {
  const std::string safe = "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int value = 0; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", value);
    const bool is_safe = safe.find(byte) != std::string::npos;
    EXPECT_EQ(url_encode(byte, true, false), is_safe ? byte : std::string(escaped)) << value;
    EXPECT_EQ(url_encode(byte, false, false), escaped) << value;
  }
}

// The request's image field: a Base64 text of n characters with k of "+", "/"
// and "=" grows by exactly 2k.
TEST(UrlEncode, Base64TextGrowsByTwoPerSpecialCharacter) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  bytes += "x";  // one byte more than a whole group: "==" at the end
  const std::string encoded = text::base64_encode(bytes);
  std::size_t specials = 0;
  for (const char c : encoded) specials += (c == '+' || c == '/' || c == '=') ? 1 : 0;
  ASSERT_GT(specials, 2u);
  EXPECT_EQ(url_encode(encoded, true, true).size(), encoded.size() + 2 * specials);
}

}  // namespace
