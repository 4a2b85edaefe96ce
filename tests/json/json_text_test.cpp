#include "json/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using json::Document;
using json::format_number;
using json::parse_json_text;
using json::script_number_text;
using json::write_json_text;

struct NumberCase {
  double number;
  const char* as_read;    // format_number: what get_text gives
  const char* in_script;  // script_number_text: what JSON text holds
};

class NumberText : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, WritesBothForms) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(format_number(c.number), c.as_read) << c.in_script;
  EXPECT_EQ(script_number_text(c.number), c.in_script) << c.as_read;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberText,
    testing::Values(NumberCase{110, "110", "110"}, NumberCase{0.5, "0.5", "0.5"},
                    NumberCase{0, "0", "0"}, NumberCase{-2.5, "-2.5", "-2.5"},
                    NumberCase{0.1, "0.1", "0.1"}, NumberCase{1e15, "1e+015", "1000000000000000"},
                    NumberCase{1234567890123, "1234567890123", "1234567890123"},
                    NumberCase{12345678901234, "1.234567890123e+013", "12345678901234"},
                    NumberCase{12345678901234567.0, "1.234567890123e+016", "12345678901234568"},
                    NumberCase{123456789.123456789, "123456789.1235", "123456789.12345679"},
                    NumberCase{1e21, "1e+021", "1e+21"}, NumberCase{1e100, "1e+100", "1e+100"},
                    NumberCase{1e-5, "1e-005", "0.00001"}, NumberCase{1e-6, "1e-006", "0.000001"},
                    NumberCase{1e-7, "1e-007", "1e-7"},
                    NumberCase{-1.5e-300, "-1.5e-300", "-1.5e-300"},
                    NumberCase{123e20, "1.23e+022", "1.23e+22"}));

TEST(NumberText, NonFiniteNumbersInScriptForm) {
  EXPECT_EQ(script_number_text(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(script_number_text(-std::numeric_limits<double>::infinity()), "-Infinity");
  EXPECT_EQ(script_number_text(std::nan("")), "NaN");
}

TEST(WriteJsonText, NonFiniteNumbersAreNull) {
  Document value = Document::array({std::numeric_limits<double>::infinity(), std::nan(""), 1.5});
  EXPECT_EQ(write_json_text(value), "[null,null,1.5]");
}

TEST(ParseJsonText, RefusesWhatIsNotJsonOrTooDeep) {
  EXPECT_TRUE(parse_json_text(R"({"a":"[[[[","b":[1]})"));
  EXPECT_FALSE(parse_json_text("{'a':1}"));
  EXPECT_FALSE(parse_json_text("function(){}"));
  EXPECT_FALSE(parse_json_text(""));
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json_text(nested(json::MAX_JSON_DEPTH)));
  EXPECT_FALSE(parse_json_text(nested(json::MAX_JSON_DEPTH + 1)));
  // Brackets inside strings, escaped quotes included, do not count.
  EXPECT_TRUE(parse_json_text("[\"\\\"" + std::string(1000, '[') + "\"]"));
}

// JSONTestSuite n_multidigit_number_then_00 and its kin: the parser would
// stop at the NUL and accept what came before it.
TEST(ParseJsonText, RefusesARawNulAnywhere) {
  using namespace std::string_literals;
  for (const std::string& text :
       {"{\"a\":1}\0garbage"s, "123\0"s, "[1\0]"s, "\"a\0b\""s, "\0{}"s}) {
    EXPECT_FALSE(parse_json_text(text)) << text.size();
  }
  EXPECT_TRUE(parse_json_text(R"(["a\u0000b"])")) << "an escaped NUL is a character like any";
}

// The library's own order-keeping builder is the reference for what a parse
// gives; ours must match it member for member, also for objects large enough
// to be indexed and for repeated names on both sides of that size.
TEST(ParseJsonText, KeepsMemberOrderAndRepeatedNamesAsTheLibraryDoes) {
  std::string wide = "{";
  for (int i = 0; i < 40; ++i)
    wide += "\"m" + std::to_string(i % 31) + "\":" + std::to_string(i) + ",";
  wide += "\"m3\":{\"x\":1,\"x\":[2,{\"y\":3}]},\"m39\":null}";
  for (const std::string& text : {std::string(R"({"b":1,"a":2,"b":3})"),
                                  std::string(R"([{"z":1,"y":2},{},[],"s",-1.5,true])"), wide}) {
    const auto value = parse_json_text(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(write_json_text(*value), write_json_text(Document::parse(text))) << text;
  }
}

struct HugeNumberCase {
  std::string text;
  const char* written;                                  // write_json_text of the parsed value
  std::vector<std::pair<const char*, double>> numbers;  // JSON pointer, value
};

void PrintTo(const HugeNumberCase& c, std::ostream* out) { *out << c.text.substr(0, 60); }

class HugeNumbers : public testing::TestWithParam<HugeNumberCase> {};

TEST_P(HugeNumbers, ReadAsInfinitiesInPlace) {
  const HugeNumberCase& c = GetParam();
  const auto value = parse_json_text(c.text);
  ASSERT_TRUE(value) << c.text;
  EXPECT_EQ(write_json_text(*value), c.written) << c.text;
  for (const auto& [pointer, number] : c.numbers) {
    const Document& at = value->at(Document::json_pointer(pointer));
    ASSERT_TRUE(at.is_number()) << c.text << " " << pointer;
    EXPECT_EQ(at.get<double>(), number) << c.text << " " << pointer;
  }
}

constexpr double INF = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Texts, HugeNumbers,
    testing::Values(
        HugeNumberCase{"1e400", "null", {{"", INF}}},
        HugeNumberCase{"-1e400", "null", {{"", -INF}}},
        // Each infinity lands on its own number, whatever stands around it.
        HugeNumberCase{
            R"({"a":1,"b":[2,-1E+400,"1e400",3e308],"c":{"d":1.8e308,"e":-4}})",
            R"({"a":1,"b":[2,null,"1e400",null],"c":{"d":null,"e":-4}})",
            {{"/a", 1}, {"/b/0", 2}, {"/b/1", -INF}, {"/b/3", INF}, {"/c/d", INF}, {"/c/e", -4}}},
        // Still a double: the largest, and what underflows to 0.
        HugeNumberCase{"[1.7976931348623157e308,1e-400,-0.0e999,0.0001e309]",
                       "[1.7976931348623157e+308,0,0,1e+305]",
                       {{"/0", 1.7976931348623157e308}, {"/1", 0}, {"/3", 1e305}}},
        // As many digits as the exponent would have: also beyond the range.
        HugeNumberCase{"[1" + std::string(400, '0') + ",0." + std::string(400, '0') + "1]",
                       "[null,0]",
                       {{"/0", INF}, {"/1", 0}}},
        // A later duplicate member wins, as for any other number.
        HugeNumberCase{R"({"n":1e400,"n":5,"m":7})", R"({"n":5,"m":7})", {{"/n", 5}, {"/m", 7}}},
        HugeNumberCase{R"({"n":5,"n":-1e400})", R"({"n":null})", {{"/n", -INF}}}));

TEST(ParseJsonText, AHugeNumberDoesNotMakeInvalidTextValid) {
  for (const char* text :
       {"1e400x", "[1e400e5]", "[01e400]", "[1e400,]", "1e400 1", "[1e400", "{\"a\":1e400",
        "[+1e400]", "[1.e400]", "[1e+400.5]", "x1e400", "[true1e400]", "[\"a\"1e400]"}) {
    EXPECT_FALSE(parse_json_text(text)) << text;
  }
}

}  // namespace
