#include "text/marker_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using text::count_occurrences;
using text::replace_pairs;
using text::text_after_last;
using text::text_between;

struct BetweenCase {
  const char* what;
  std::string text;
  std::string start;
  std::string end;
  long start_position;
  bool ignore_case;
  std::string expected;
};

class TextBetween : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetween, CutsBetweenMarkers) {
  const BetweenCase& c = GetParam();
  EXPECT_EQ(text_between(c.text, c.start, c.end, c.start_position, c.ignore_case), c.expected)
      << c.what;
  // The span says where that value lies, so that a caller can tell which
  // lines it came from.
  const auto span = text::span_between(c.text, c.start, c.end, c.start_position, c.ignore_case);
  const std::string at = span ? c.text.substr(span->begin, span->end - span->begin) : "";
  EXPECT_EQ(at, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetween,
    testing::Values(
        BetweenCase{"line break kept", "姓名：张三\r\n性别：男", "姓名：", "性别：", 1, false,
                    "张三\r\n"},
        BetweenCase{"missing end", "姓名：张三\r\n性别：男", "姓名：", "民族：", 1, false, ""},
        BetweenCase{"missing start", "性别：男", "姓名：", "性别：", 1, false, ""},
        BetweenCase{"quote word", "a=\"x\" b", "a=#引号", "#引号", 1, false, "x"},
        BetweenCase{"same marker twice", "|one|two|", "|", "|", 1, false, "one"},
        BetweenCase{"start position skips earlier", "[1][2]", "[", "]", 2, false, "2"},
        BetweenCase{"position below 1 counts as 1", "[1][2]", "[", "]", -5, false, "1"},
        BetweenCase{"position beyond end", "[1]", "[", "]", 9, false, ""},
        BetweenCase{"adjacent markers", "ab", "a", "b", 1, false, ""},
        BetweenCase{"case sensitive by default", "<A>x</a>", "<a>", "</a>", 1, false, ""},
        BetweenCase{"ignore case", "<A>x</a>", "<a>", "</A>", 1, true, "x"},
        // 中 is D6 D0, 文 is CE C4: D0 CE straddles the two characters.
        BetweenCase{"no match across characters", "中文x", "\xD0\xCE", "x", 1, false, ""},
        BetweenCase{"empty start marker", "abc|d", "", "|", 1, false, "abc"},
        BetweenCase{"empty end marker", "abc|d", "a", "", 1, false, ""},
        // B0 61 and B0 41 are two different characters whose trail bytes
        // happen to be "a" and "A": folding case must not make them equal.
        BetweenCase{"ignore case stays out of double-byte chars", "\xB0\x61x]", "\xB0\x41", "]", 1,
                    true, ""}));

struct AfterLastCase {
  const char* what;
  std::string text;
  std::string marker;
  std::optional<long> start_position;
  bool ignore_case;
  std::string expected;
};

class TextAfterLast : public testing::TestWithParam<AfterLastCase> {};

TEST_P(TextAfterLast, CutsAfterLastOccurrence) {
  const AfterLastCase& c = GetParam();
  EXPECT_EQ(text_after_last(c.text, c.marker, c.start_position, c.ignore_case), c.expected)
      << c.what;
  if (c.start_position || c.ignore_case) return;
  const auto span = text::span_after_last(c.text, c.marker);
  const std::string at = span ? c.text.substr(span->begin) : "";
  EXPECT_EQ(at, c.expected) << c.what;
  if (span) {
    EXPECT_EQ(span->end, c.text.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextAfterLast,
    testing::Values(
        AfterLastCase{"line break kept", "公民身份号码：123\r\n", "号码：", {}, false, "123\r\n"},
        AfterLastCase{"last of two", "号码：1 号码：2", "号码：", {}, false, "2"},
        AfterLastCase{"missing marker", "公民身份号码：123", "签发", {}, false, ""},
        AfterLastCase{"empty marker", "abc", "", {}, false, "abc"},
        AfterLastCase{"empty text and marker", "", "", {}, false, ""},
        AfterLastCase{
            "single-byte marker after Chinese", "2010.01.01-长期", "-", {}, false, "长期"},
        // Only bytes before the position are searched, and a match must lie
        // wholly inside them.
        AfterLastCase{"position after second marker", "a-b-c", "-", 4L, false, "b-c"},
        AfterLastCase{"position on second marker", "a-b-c", "-", 3L, false, "b-c"},
        AfterLastCase{"position on first marker", "a-b-c", "-", 2L, false, ""},
        AfterLastCase{"position 1", "a-b-c", "-", 1L, false, ""},
        AfterLastCase{"position below 1", "a-b-c", "-", 0L, false, ""},
        AfterLastCase{"position beyond end", "a-b-c", "-", 99L, false, "c"},
        AfterLastCase{"case sensitive by default", "a-B-c", "-b", {}, false, ""},
        AfterLastCase{"ignore case", "a-B-c", "-b", {}, true, "-c"},
        AfterLastCase{"ignore case picks the last of mixed cases", "x-b-B-c", "-B", {}, true, "-c"},
        AfterLastCase{"ignore case with a position", "a-B-b-c", "-b", 5L, true, "-b-c"},
        // 中 is D6 D0, 文 is CE C4: D0 CE straddles the two characters.
        AfterLastCase{"no match across characters", "中文x", "\xD0\xCE", {}, false, ""},
        // The text opens with the character D0 CE itself; a byte search would
        // take the straddling bytes inside 中文 as the last occurrence.
        AfterLastCase{"straddling bytes are not the last occurrence",
                      "\xD0\xCEy中文x",
                      "\xD0\xCE",
                      {},
                      false,
                      "y中文x"},
        AfterLastCase{
            "no match across characters ignoring case", "中文x", "\xD0\xCE", {}, true, ""},
        // B0 61 and B0 41 are two characters whose trail bytes happen to be
        // "a" and "A": folding case must not make them equal.
        AfterLastCase{
            "ignore case stays out of double-byte chars", "\xB0\x61x", "\xB0\x41", {}, true, ""},
        // 𠮷 is the four-byte 95 34 B2 35, whose halves look like two
        // double-byte characters.
        AfterLastCase{"four-byte character as marker", "a𠮷b𠮷c", "𠮷", {}, false, "c"},
        AfterLastCase{
            "half of a four-byte character is no match", "𠮷x", "\xB2\x35", {}, false, ""}));

TEST(CountOccurrences, CountsWithoutOverlapIgnoringCaseByDefault) {
  EXPECT_EQ(count_occurrences("aaaa", "aa"), 2);
  EXPECT_EQ(count_occurrences("aaaa", ""), 0);
  EXPECT_EQ(count_occurrences("", "a"), 0);
  EXPECT_EQ(count_occurrences("签发机关：X 签发机关", "签发机关"), 2);
  EXPECT_EQ(count_occurrences("AbAB", "ab"), 2);
  EXPECT_EQ(count_occurrences("AbAB", "ab", true), 0);
  EXPECT_EQ(count_occurrences("中文", "\xD0\xCE"), 0);
}

TEST(ReplacePairs, AppliesPairsInOrder) {
  EXPECT_EQ(replace_pairs("2010.01.01\r\n", {{"\r\n", ""}, {".", ""}}), "20100101");
  EXPECT_EQ(replace_pairs("某省\r\n某路1号\r\n", {{"\r\n", ""}}), "某省某路1号");
  EXPECT_EQ(replace_pairs("abc", {{"a", "b"}, {"b", "c"}}), "ccc");
  EXPECT_EQ(replace_pairs("aXa", {{"x", "-"}}), "a-a");
  EXPECT_EQ(replace_pairs("aXa", {{"x", "-"}}, {.case_sensitive = true}), "aXa");
  EXPECT_EQ(replace_pairs("abc", {{"", "z"}}), "abc");
  EXPECT_EQ(replace_pairs("aaa", {{"a", "aa"}}), "aaaaaa");
}

TEST(ReplacePairs, CountAndStartPosition) {
  EXPECT_EQ(replace_pairs("a.a.a", {{".", ""}}, {.count = 1}), "aa.a");
  EXPECT_EQ(replace_pairs("a.a.a", {{".", ""}}, {.count = 0}), "a.a.a");
  EXPECT_EQ(replace_pairs("a.a.a", {{".", ""}}, {.start_position = 3}), "a.aa");
  EXPECT_EQ(replace_pairs("a.a.a", {{".", ""}}, {.start_position = 0}), "aaa");
  EXPECT_EQ(replace_pairs("a.a", {{".", ""}}, {.start_position = 9}), "a.a");
}

}  // namespace
