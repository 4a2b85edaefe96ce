#include "json/member_path.h"

#include <gtest/gtest.h>

namespace {

using json::array_index;
using json::member_keys;
using json::MemberKeys;
using json::PathJoin;

struct PathCase {
  const char* path;
  PathJoin join;
  bool empty_is_root;
  std::optional<MemberKeys> expected;
};

class MemberKeysTable : public testing::TestWithParam<PathCase> {};

TEST_P(MemberKeysTable, ReadsThePathAsAScriptEngineWould) {
  const PathCase& c = GetParam();
  EXPECT_EQ(member_keys(c.path, c.join, c.empty_is_root), c.expected) << c.path;
}

constexpr auto dot = PathJoin::dot;
constexpr auto bracket = PathJoin::bracket_aware;
const std::optional<MemberKeys> invalid = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Cases, MemberKeysTable,
    testing::Values(PathCase{"error_code", dot, false, MemberKeys{"error_code"}},
                    PathCase{"words_result[3].words", dot, false,
                             MemberKeys{"words_result", "3", "words"}},
                    PathCase{"['words_result'].x.words", bracket, false,
                             MemberKeys{"words_result", "x", "words"}},
                    PathCase{"[\"a\"][0]", bracket, false, MemberKeys{"a", "0"}},
                    // The dot join puts a "." before the bracket, which is no member access.
                    PathCase{"['words_result']", dot, false, invalid},
                    PathCase{"", dot, false, invalid}, PathCase{"", bracket, false, invalid},
                    PathCase{"", dot, true, MemberKeys{}},
                    // An index is the number's own text; a negative one is a plain name.
                    PathCase{"a[03]", dot, false, MemberKeys{"a", "3"}},
                    PathCase{"a[-1]", dot, false, MemberKeys{"a", "-1"}},
                    PathCase{"a[-0]", dot, false, MemberKeys{"a", "0"}},
                    // Quoted names keep dots, brackets and escaped quotes.
                    PathCase{"a['x.y[0]']", dot, false, MemberKeys{"a", "x.y[0]"}},
                    PathCase{R"(a['it\'s\\'])", dot, false, MemberKeys{"a", "it's\\"}},
                    PathCase{R"(a["\u59d3\x41"])", dot, false,
                             MemberKeys{"a",
                                        "\xE5\xA7\x93"
                                        "A"}},
                    PathCase{"$x._y9", dot, false, MemberKeys{"$x", "_y9"}},
                    PathCase{"\xE5\xA7\x93\xE5\x90\x8D.words", dot, false,
                             MemberKeys{"\xE5\xA7\x93\xE5\x90\x8D", "words"}},
                    PathCase{"a[", dot, false, invalid}, PathCase{"a[1", dot, false, invalid},
                    PathCase{"a['b]", dot, false, invalid}, PathCase{"a[]", dot, false, invalid},
                    PathCase{"a[1.5]", dot, false, invalid}, PathCase{"a.", dot, false, invalid},
                    PathCase{"a..b", dot, false, invalid}, PathCase{"1a", dot, false, invalid},
                    PathCase{"a b", dot, false, invalid}, PathCase{"a['b']c", dot, false, invalid},
                    PathCase{R"(a['\ud800'])", dot, false, invalid},
                    PathCase{"a['x\ny']", dot, false, invalid}));

TEST(ArrayIndex, OnlyCanonicalIndicesNameElements) {
  EXPECT_EQ(array_index("0"), 0u);
  EXPECT_EQ(array_index("17"), 17u);
  EXPECT_EQ(array_index("4294967294"), 4294967294u);
  EXPECT_EQ(array_index("4294967295"), std::nullopt);
  EXPECT_EQ(array_index("07"), std::nullopt);
  EXPECT_EQ(array_index("-1"), std::nullopt);
  EXPECT_EQ(array_index("1a"), std::nullopt);
  EXPECT_EQ(array_index(""), std::nullopt);
  EXPECT_EQ(array_index("length"), std::nullopt);
}

}  // namespace
