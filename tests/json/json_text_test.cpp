#include "json/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

}  // namespace
