#include "http/header_text.h"
#include "http/web_request.h"

#include <gtest/gtest.h>

namespace {

TEST(HeaderValue, TakesTheTrimmedTextAfterTheFirstColon) {
  EXPECT_EQ(http::header_value("Location: http://a/b"), "http://a/b");
  EXPECT_EQ(http::header_value("Location:http://a:8/b  "), "http://a:8/b");
  EXPECT_EQ(http::header_value("no colon"), "");
  // Only spaces are trimmed, the ideographic one included; tabs stay.
  EXPECT_EQ(http::header_value("X: 　值　 "), "值");
  EXPECT_EQ(http::header_value("X:\tv"), "\tv");
}

TEST(CookieName, IsTheTrimmedTextBeforeTheFirstEquals) {
  EXPECT_EQ(http::cookie_name(" a =1=2"), "a");
  EXPECT_EQ(http::cookie_name(" flag "), "flag");
  EXPECT_EQ(http::cookie_name(""), "");
}

TEST(TrimSpaces, NeverCutsIntoADoubleByteCharacter) {
  // B0 A1 is a character whose trail byte is A1; the A1 A1 after it is the
  // ideographic space, and only that goes.
  EXPECT_EQ(http::trim_spaces("\xB0\xA1\xA1\xA1"), "\xB0\xA1");
  EXPECT_EQ(http::remove_spaces(" a\xB0\xA1 \xA1\xA1 b"),
            "a\xB0\xA1"
            "b");
}

TEST(SplitText, KeepsInnerEmptyPiecesAndDropsTheOneAfterAFinalSeparator) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(http::split_text("a;;b;", ";"), (Pieces{"a", "", "b"}));
  EXPECT_EQ(http::split_text("", ";"), Pieces{});
  EXPECT_EQ(http::split_text(";", ";"), Pieces{""});
  EXPECT_EQ(http::split_text("x\r\ny\r\n\r\n", "\r\n"), (Pieces{"x", "y", ""}));
}

struct MergeCase {
  const char* what;
  std::string old_cookies;
  std::string new_cookies;
  std::string merged;
  std::string new_after;
};

class MergeCookies : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCookies, PutsTheAnswersCookiesFirstAndDropsDeletedOnes) {
  MergeCase c = GetParam();
  const std::string returned = http::merge_cookies(c.old_cookies, c.new_cookies);
  EXPECT_EQ(returned, c.merged) << c.what;
  EXPECT_EQ(c.old_cookies, c.merged) << c.what;
  EXPECT_EQ(c.new_cookies, c.new_after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeCookies,
    testing::Values(MergeCase{"answer overrides", "a=0; k=3", "a=1; b=2", "a=1; b=2; k=3",
                              "a=1;b=2"},
                    MergeCase{"deleted goes with its earlier value", "a=0; k=3", "k=deleted", "a=0",
                              "k=deleted"},
                    MergeCase{"nothing new", "a=0; k=3", "", "a=0; k=3", ""},
                    MergeCase{"nothing at all", "", "", "", ""},
                    MergeCase{"earlier deleted item dropped", "a=deleted;b=1", "", "b=1", ""},
                    MergeCase{"name held twice before is kept once", "a=1;a=2", "", "a=1", ""},
                    MergeCase{"names compare case-sensitively", "A=1", "a=2", "a=2; A=1", "a=2"}));

struct Utf8Case {
  const char* what;
  std::string utf8;
  std::string gbk;
};

class Utf8ToGbk : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToGbk, DecodesIntoProgramText) {
  EXPECT_EQ(http::utf8_to_gbk(GetParam().utf8), GetParam().gbk) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToGbk,
    testing::Values(
        Utf8Case{"empty", "", ""}, Utf8Case{"name caption", "\xE5\xA7\x93\xE5\x90\x8D", "姓名"},
        Utf8Case{"NUL ends the text", std::string("ab\0cd", 5), "ab"},
        Utf8Case{"Thai letter", "a\xE0\xB8\x81z", "a\x81\x32\xCE\x39z"},
        Utf8Case{"invalid byte", "a\xFFz", "a?z"}, Utf8Case{"e + acute", "e\xCC\x81", "\xA8\xA6"},
        Utf8Case{"pinyin syllable with combining tones", "zho\xCC\x80ngwe\xCC\x81n ha\xCC\x8Cn",
                 "zh\xA8\xB0ngw\xA8\xA6n h\xA8\xA3n"},
        Utf8Case{"e + circumflex", "e\xCC\x82", "\xA8\xBA"},
        Utf8Case{"u + diaeresis", "u\xCC\x88", "\xA8\xB9"},
        Utf8Case{"precomposed u-diaeresis + macron", "\xC3\xBC\xCC\x84", "\xA8\xB5"},
        Utf8Case{"u + diaeresis + caron", "lu\xCC\x88\xCC\x8C", "l\xA8\xB7"},
        Utf8Case{"n + caron", "n\xCC\x8C", "\xA8\xBE"},
        Utf8Case{"no precomposed letter in GBK", "a\xCC\x88", "a\x81\x30\xBD\x34"},
        Utf8Case{"a lone accent", "\xCC\x81x", "\x81\x30\xBC\x37x"},
        Utf8Case{"two accents, one composes", "e\xCC\x81\xCC\x81", "\xA8\xA6\x81\x30\xBC\x37"},
        Utf8Case{"capital letters stay apart", "E\xCC\x81", "E\x81\x30\xBC\x37"},
        Utf8Case{"a name character outside GBK, two bytes", "\xE7\x8E\x8B\xE4\xB6\xAE",
                 "王\xFE\x9F"},
        Utf8Case{"a name character outside the BMP, four bytes", "\xF0\xA0\xAE\xB7",
                 "\x95\x34\xB2\x35"}));

}  // namespace
