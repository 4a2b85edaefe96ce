// ScriptJson's operations, most as tables of cases. One file though long: the
// tables are the module's documented behaviour, best read side by side.

#include "json/script_json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// Literals in this file are GBK (the test links yanming_gbk_literals), as the
// answers arrive from the HTTP layer.

namespace {

using json::JsonKind;
using json::ScriptJson;

const char* const ID_CARD_ANSWER = R"({"log_id":1735268591234567890,"words_result":{
  "住址":{"location":{"top":180,"left":107,"width":279,"height":48},"words":"北京市东城区景山前街4号"},
  "公民身份号码":{"location":{"top":328,"left":216,"width":335,"height":28},"words":"11010119900307123X"},
  "出生":{"location":{"top":140,"left":107,"width":161,"height":22},"words":"19900307"},
  "姓名":{"location":{"top":43,"left":107,"width":72,"height":27},"words":"张三"},
  "性别":{"location":{"top":93,"left":106,"width":18,"height":22},"words":"男"},
  "民族":{"location":{"top":93,"left":199,"width":16,"height":22},"words":"汉"}},
  "words_result_num":6,"idcard_number_type":1,"image_status":"normal"})";

const char* const GENERAL_ANSWER = R"({"log_id":1735268591234567891,"words_result_num":3,
  "words_result":[{"words":"第一行"},{"words":"second line"},{"words":"第三行"}]})";

const char* const ERROR_ANSWER =
    R"({"error_code":110,"error_msg":"Access token invalid or no longer valid"})";

ScriptJson parsed(std::string_view text) {
  ScriptJson document;
  EXPECT_TRUE(document.parse(text)) << text;
  return document;
}

// --- the reads that a recognition makes -----------------------------------

struct ReadCase {
  const char* what;
  const char* answer;
  const char* path;
  std::string expected;
};

class GetText : public testing::TestWithParam<ReadCase> {};

TEST_P(GetText, ReadsTheMemberAsText) {
  const ReadCase& c = GetParam();
  ScriptJson document;
  document.parse(c.answer);
  EXPECT_EQ(document.get_text(c.path), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GetText,
    testing::Values(
        ReadCase{"numeric error code", ERROR_ANSWER, "error_code", "110"},
        ReadCase{"success has no error code", ID_CARD_ANSWER, "error_code", ""},
        ReadCase{"field by bracket path", ID_CARD_ANSWER, "['words_result'].姓名.words", "张三"},
        ReadCase{"double-quoted bracket", ID_CARD_ANSWER, R"(["words_result"].住址.words)",
                 "北京市东城区景山前街4号"},
        ReadCase{"dotted Chinese path", ID_CARD_ANSWER, "words_result.公民身份号码.words",
                 "11010119900307123X"},
        ReadCase{"field the card lacks", ID_CARD_ANSWER, "['words_result'].签发机关.words", ""},
        ReadCase{"field of an error answer", ERROR_ANSWER, "['words_result'].姓名.words", ""},
        ReadCase{"first general line", GENERAL_ANSWER, "words_result[0].words", "第一行"},
        ReadCase{"last general line", GENERAL_ANSWER, "words_result[2].words", "第三行"},
        ReadCase{"line past the end", GENERAL_ANSWER, "words_result[3].words", ""},
        ReadCase{"negative line", GENERAL_ANSWER, "words_result[-1].words", ""},
        ReadCase{"path through missing member", GENERAL_ANSWER, "nothing.at.all", ""},
        ReadCase{"null member", R"({"n":null})", "n", ""},
        ReadCase{"member of a string", R"({"s":"abc"})", "s.words", ""},
        ReadCase{"not a path", GENERAL_ANSWER, "words_result[", ""},
        // A number read through a bracket path is not seen as one and comes
        // back in the engine's own form.
        ReadCase{"number by bracket path", R"({"n":1e15})", "['n']", "1000000000000000"},
        ReadCase{"object index is a name", R"({"o":{"3":"three"}})", "o[3]", "three"},
        // The second bytes of 廩 and 廬 in GBK are '[' and ']'.
        ReadCase{"GBK trail bytes are no brackets", R"({"廩":{"廬":["甲","乙"]}})", "['廩'].廬[1]",
                 "乙"}));

struct NumberCase {
  const char* literal;
  const char* expected;
};

class NumberRead : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberRead, ReadsLikePrintfWithThreeExponentDigits) {
  const NumberCase& c = GetParam();
  const ScriptJson document = parsed(std::string(R"({"n":)") + c.literal + "}");
  EXPECT_EQ(document.get_text("n"), c.expected) << c.literal;
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberRead,
                         testing::Values(NumberCase{"110", "110"}, NumberCase{"0.5", "0.5"},
                                         NumberCase{"1e15", "1e+015"}, NumberCase{"-0.25", "-0.25"},
                                         NumberCase{"12345678901234567", "1.234567890123e+016"},
                                         NumberCase{"1735268591234567890", "1.735268591235e+018"},
                                         NumberCase{"1234567890123", "1234567890123"},
                                         NumberCase{"1E-5", "1e-005"}, NumberCase{"0", "0"},
                                         NumberCase{"216633", "216633"}));

// Sets LC_NUMERIC for one test and puts the previous one back.
class NumericLocale {
 public:
  explicit NumericLocale(const char* name) : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
    active_ = std::setlocale(LC_NUMERIC, name) != nullptr;
  }
  ~NumericLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
  NumericLocale(const NumericLocale&) = delete;
  NumericLocale& operator=(const NumericLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

// The UI toolkit takes LC_NUMERIC from the environment; a German desktop
// writes 0,5 and stops reading "3.14" at the point.
TEST(NumberRead, IgnoresTheDecimalSeparatorOfTheLocale) {
  const NumericLocale german("de_DE.UTF-8");
  if (!german.active()) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  ScriptJson document = parsed(R"({"n":0.5,"e":-1.5e-7})");
  document.set_member_number("pi", 3.14159265358979);
  document.set_member_number("big", 1.25e15);
  EXPECT_EQ(document.get_text("n"), "0.5");
  EXPECT_EQ(document.get_text("e"), "-1.5e-007");
  EXPECT_EQ(document.get_text("pi"), "3.14159265359");
  EXPECT_EQ(document.get_text("big"), "1.25e+015");
  EXPECT_EQ(document.to_json(),
            R"({"n":0.5,"e":-1.5e-7,"pi":3.14159265359,"big":1250000000000000})");
}

// --- kinds and counts -------------------------------------------------------

const char* const MIXED = R"({"arr":[1,"x"],"obj":{"a":1},"s":"text","t":true,"f":false,
  "n":1.5,"z":null,"名字":"值"})";

struct KindCase {
  const char* path;
  JsonKind expected;
};

class KindOf : public testing::TestWithParam<KindCase> {};

TEST_P(KindOf, TellsTheKindOfTheValue) {
  const ScriptJson document = parsed(MIXED);
  EXPECT_EQ(document.kind_of(GetParam().path), GetParam().expected) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, KindOf,
    testing::Values(KindCase{"arr", JsonKind::array}, KindCase{"obj", JsonKind::object},
                    KindCase{"s", JsonKind::string}, KindCase{"t", JsonKind::boolean},
                    KindCase{"f", JsonKind::boolean}, KindCase{"n", JsonKind::number},
                    KindCase{"arr[0]", JsonKind::number}, KindCase{"名字", JsonKind::string},
                    KindCase{"z", JsonKind::absent}, KindCase{"absent", JsonKind::absent},
                    KindCase{"n.x", JsonKind::absent}, KindCase{"absent.x", JsonKind::other},
                    KindCase{"z.x", JsonKind::other}, KindCase{"['s']", JsonKind::other},
                    KindCase{"", JsonKind::object}));

TEST(KindOf, RootReadsAsObjectEvenWhenItIsAnArray) {
  EXPECT_EQ(parsed("[1,2]").kind_of(), JsonKind::object);
  EXPECT_EQ(parsed(R"({"a":1})").kind_of(), JsonKind::object);
  EXPECT_EQ(parsed("\"s\"").kind_of(), JsonKind::string);
}

struct CountCase {
  const char* answer;
  const char* path;
  int expected;
};

class Count : public testing::TestWithParam<CountCase> {};

TEST_P(Count, CountsElementsOrMembers) {
  const CountCase& c = GetParam();
  ScriptJson document;
  document.parse(c.answer);
  EXPECT_EQ(document.count(c.path), c.expected) << c.answer << " " << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Values, Count,
    testing::Values(CountCase{GENERAL_ANSWER, "words_result", 3},
                    CountCase{GENERAL_ANSWER, "['words_result']", 3},
                    CountCase{R"({"words_result":[]})", "words_result", 0},
                    CountCase{ID_CARD_ANSWER, "words_result", 6}, CountCase{ID_CARD_ANSWER, "", 5},
                    CountCase{"[1,2,3,4]", "", 4}, CountCase{ERROR_ANSWER, "words_result", 0},
                    CountCase{R"({"s":"abc","n":5})", "s", 0},
                    CountCase{R"({"s":"abc","n":5})", "n", 0}, CountCase{R"({"a":null})", "a.b", 0},
                    CountCase{"not json", "words_result", 0}));

// --- failed parses ----------------------------------------------------------

class FailedParse : public testing::TestWithParam<std::string> {};

TEST_P(FailedParse, LeavesEveryReadEmpty) {
  ScriptJson document = parsed(GENERAL_ANSWER);
  EXPECT_FALSE(document.parse(GetParam()));
  // The previous document is gone: the root is null.
  EXPECT_EQ(document.get_text("words_result[0].words"), "");
  EXPECT_EQ(document.get_text("error_code"), "");
  EXPECT_EQ(document.count("words_result"), 0);
  EXPECT_EQ(document.count(), 0);
  EXPECT_EQ(document.kind_of(), JsonKind::absent);
  EXPECT_EQ(document.to_json(), "null");
}

INSTANTIATE_TEST_SUITE_P(Texts, FailedParse,
                         testing::Values("", "   ", "null", "not json",
                                         "<html>502 Bad Gateway</html>", R"({"error_code":110)",
                                         "{'error_code':110}", "[1,2,]",
                                         // Script, not data: an answer is never run as code.
                                         "(function(){return {\"error_code\":110}})()",
                                         R"({"a":1};alert(1))", "new Array(3)",
                                         // Nesting deeper than any answer: refused, not a crash.
                                         std::string(100000, '[') + std::string(100000, ']'),
                                         std::string(100000, '['),
                                         // Longer than any answer: refused before it costs memory.
                                         "[\"" + std::string(5 * 1024 * 1024, 'a') + "\"]",
                                         // A NUL and what follows it: not a document.
                                         std::string("{\"error_code\":110}\0garbage", 26),
                                         std::string("{\"姓名\":\"张\0三\"}", 16)));

TEST(Parse, ANumberBeyondTheDoubleRangeIsAnInfinityWrittenAsNull) {
  ScriptJson document;
  ASSERT_TRUE(document.parse(R"({"n":1e400,"m":[-1e400],"error_code":110})"));
  EXPECT_EQ(document.kind_of("n"), JsonKind::number);
  EXPECT_EQ(document.get_number("n"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(document.get_number("m[0]"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(document.get_text("error_code"), "110");
  EXPECT_EQ(document.to_json(), R"({"n":null,"m":[null],"error_code":110})");
  EXPECT_EQ(document.get_text("n", true), "null");
  EXPECT_TRUE(ScriptJson().parse("1e400"));
}

TEST(Parse, AcceptsAnyJsonValueAtTheRoot) {
  EXPECT_TRUE(ScriptJson().parse("\"text\""));
  EXPECT_TRUE(ScriptJson().parse("0"));
  EXPECT_TRUE(ScriptJson().parse("false"));
  EXPECT_TRUE(ScriptJson().parse(" \r\n[] "));
}

// --- JSON text --------------------------------------------------------------

struct JsonTextCase {
  const char* what;
  const char* input;
  const char* expected;
};

class ToJson : public testing::TestWithParam<JsonTextCase> {};

TEST_P(ToJson, WritesCompactJsonInDocumentOrder) {
  EXPECT_EQ(parsed(GetParam().input).to_json(), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ToJson,
    testing::Values(
        JsonTextCase{"order and white space", "{ \"b\" : 1 ,\n \"a\" : [ true , null , \"x\" ] }",
                     R"({"b":1,"a":[true,null,"x"]})"},
        JsonTextCase{"empty containers", R"({"a":{},"b":[]})", R"({"a":{},"b":[]})"},
        JsonTextCase{"numbers", "[1e15,1e21,1e-7,0.000001,-0.5,1.0,12345678901234567890]",
                     "[1000000000000000,1e+21,1e-7,0.000001,-0.5,1,12345678901234567000]"},
        JsonTextCase{"short escapes", R"(["\b\t\n\f\r\"\\\/"])", R"(["\b\t\n\f\r\"\\/"])"},
        JsonTextCase{
            "lower-case \\u escapes",
            R"(["\u0001\u001F\u007F\u009f\u00AD\u0600\u070F\u17B5\u200D\u2028\u206F\uFEFF\uFFF0"])",
            R"(["\u0001\u001f\u007f\u009f\u00ad\u0600\u070f\u17b5\u200d\u2028\u206f\ufeff\ufff0"])"},
        JsonTextCase{"Chinese unchanged", R"({"姓名":"\u5f20三"})", R"({"姓名":"张三"})"},
        JsonTextCase{"duplicate member keeps first place", R"({"a":1,"b":2,"a":3})",
                     R"({"a":3,"b":2})"}));

TEST(GetText, AsJsonGivesTheJsonTextOfTheValue) {
  const ScriptJson document = parsed(MIXED);
  EXPECT_EQ(document.get_text("arr", true), R"([1,"x"])");
  EXPECT_EQ(document.get_text("['obj']", true), R"({"a":1})");
  EXPECT_EQ(document.get_text("z", true), "null");
  EXPECT_EQ(document.get_text("absent", true), "");
  EXPECT_EQ(document.get_member_json("s"), R"("text")");
  EXPECT_EQ(document.get_member_json("['s']"), "");
  EXPECT_EQ(document.get_element_text(1, "arr"), "x");
  EXPECT_EQ(document.get_element_text(1, "arr", true), R"("x")");
  EXPECT_EQ(document.get_element_text(2, "arr", true), "");
}

TEST(GetNumber, ReadsNumbersAndZeroForTheRest) {
  const ScriptJson document = parsed(MIXED);
  EXPECT_EQ(document.get_number("n"), 1.5);
  EXPECT_EQ(document.get_number("arr[0]"), 1.0);
  EXPECT_EQ(document.get_number("s"), 0.0);
  EXPECT_EQ(document.get_number("absent.x"), 0.0);
  EXPECT_EQ(document.get_number("['n']"), 0.0);
}

// --- member names -----------------------------------------------------------

struct NamesCase {
  const char* answer;
  const char* path;
  std::vector<std::string> expected;
};

class MemberNames : public testing::TestWithParam<NamesCase> {};

TEST_P(MemberNames, ListsNamesInOrder) {
  const NamesCase& c = GetParam();
  ScriptJson document;
  document.parse(c.answer);
  std::vector<std::string> names{"left over"};
  EXPECT_EQ(document.member_names(names, c.path), static_cast<int>(c.expected.size()));
  EXPECT_EQ(names, c.expected) << c.answer;
}

INSTANTIATE_TEST_SUITE_P(
    Objects, MemberNames,
    testing::Values(NamesCase{R"({"a":1,"b":2})", "", {"a", "b"}}, NamesCase{"{}", "", {}},
                    NamesCase{ID_CARD_ANSWER,
                              "['words_result']",
                              {"住址", "公民身份号码", "出生", "姓名", "性别", "民族"}},
                    NamesCase{R"({"l":["x","y"]})", "l", {"0", "1"}},
                    // Names are listed whole, whatever characters they hold.
                    NamesCase{R"({"a,b":1,"mytoJSONString":2,"parseJSON":3,"":4})",
                              "",
                              {"a,b", "mytoJSONString", "parseJSON", ""}},
                    NamesCase{R"({"s":"abc"})", "s", {}}, NamesCase{"{}", "absent", {}},
                    NamesCase{"{}", "absent.x", {}}, NamesCase{"bad", "", {}}));

// --- detached copies and clones ---------------------------------------------

TEST(DetachedCopy, ChangesDoNotReachTheSource) {
  ScriptJson source = parsed(ID_CARD_ANSWER);
  ScriptJson name = source.get_object("['words_result'].姓名");
  EXPECT_EQ(name.get_text("words"), "张三");
  EXPECT_EQ(name.to_json(),
            R"({"location":{"top":43,"left":107,"width":72,"height":27},"words":"张三"})");
  name.set_member("words", "李四");
  EXPECT_EQ(name.get_text("words"), "李四");
  EXPECT_EQ(source.get_text("['words_result'].姓名.words"), "张三");

  source.set_member("words_result.姓名.words", "王五");
  ScriptJson copy = source.get_object("words_result");
  source.destroy();
  EXPECT_EQ(copy.get_text("姓名.words"), "王五");
}

TEST(DetachedCopy, ElementCopy) {
  ScriptJson source = parsed(GENERAL_ANSWER);
  ScriptJson line = source.get_element_object(2, "words_result");
  EXPECT_EQ(line.get_text("words"), "第三行");
  line.clear();
  EXPECT_EQ(source.get_text("words_result[2].words"), "第三行");
  EXPECT_EQ(parsed("[[1],[2]]").get_element_object(1).to_json(), "[2]");
}

TEST(DetachedCopy, OfNothingIsAnEmptyDocument) {
  const ScriptJson source = parsed(ID_CARD_ANSWER);
  std::vector<ScriptJson> copies;
  copies.push_back(source.get_object("absent"));
  copies.push_back(source.get_object("absent.x"));
  copies.push_back(source.get_element_object(9, "words_result"));
  for (const ScriptJson& copy : copies) {
    EXPECT_EQ(copy.to_json(), "null");
    EXPECT_EQ(copy.get_text("words"), "");
    EXPECT_EQ(copy.kind_of(), JsonKind::absent);
  }
}

TEST(Clone, SharesOneDocumentUntilOneSideParses) {
  ScriptJson original = parsed(R"({"a":"1"})");
  ScriptJson twin = original.clone();
  EXPECT_EQ(twin.root_name(), "da");
  twin.set_member("b", "2");
  EXPECT_EQ(original.to_json(), R"({"a":"1","b":"2"})");
  original.set_member("a", "changed");
  EXPECT_EQ(twin.get_text("a"), "changed");

  EXPECT_TRUE(twin.parse(R"({"c":3})"));
  EXPECT_EQ(original.to_json(), R"({"a":"changed","b":"2"})");
  EXPECT_EQ(twin.to_json(), R"({"c":3})");

  // Destroying one handle leaves the other's document alive.
  ScriptJson third = original.clone();
  original.destroy();
  EXPECT_EQ(third.get_text("b"), "2");
}

// --- writes -----------------------------------------------------------------

// The operations that take a value as a string (no `raw`, no `as_json`): each
// writes into a document and reads the value back, and JSON text shows it
// between `json_before` and `json_after`.
struct QuotingOperation {
  const char* name;
  const char* document;
  void (*write)(ScriptJson&, const std::string&);
  std::string (*read)(const ScriptJson&);
  const char* json_before;
  const char* json_after;
};

struct AwkwardValue {
  const char* what;
  const char* value;
  const char* json;  // the value as a JSON string
};

void PrintTo(const QuotingOperation& c, std::ostream* out) { *out << c.name; }
void PrintTo(const AwkwardValue& c, std::ostream* out) { *out << c.what; }

const QuotingOperation QUOTING_OPERATIONS[] = {
    {"set_member", R"({"a":1,"o":{}})",
     [](ScriptJson& d, const std::string& v) { d.set_member("o.v", std::string_view(v)); },
     [](const ScriptJson& d) { return d.get_text("o.v"); }, R"({"a":1,"o":{"v":)", "}}"},
    {"set_member, caller's variable", "{}",
     [](ScriptJson& d, const std::string& v) {
       std::string variable = v;
       d.set_member("v", variable);
       EXPECT_EQ(variable, v);  // only an empty JSON value is written back
     },
     [](const ScriptJson& d) { return d.get_text("v"); }, R"({"v":)", "}"},
    {"push_member", R"({"l":["first"]})",
     [](ScriptJson& d, const std::string& v) { d.push_member(v, "l"); },
     [](const ScriptJson& d) { return d.get_element_text(1, "l"); }, R"({"l":["first",)", "]}"},
    {"set_root_element", R"(["first"])",
     [](ScriptJson& d, const std::string& v) { d.set_root_element(1, v); },
     [](const ScriptJson& d) { return d.get_element_text(1); }, R"(["first",)", "]"},
    {"set_root", "{}", [](ScriptJson& d, const std::string& v) { d.set_root(v); },
     // A string root has no path of its own; read it as a member of another.
     [](const ScriptJson& d) {
       ScriptJson holder;
       holder.set_member_json("root", d.to_json());
       return holder.get_text("root");
     },
     "", ""},
};

const AwkwardValue AWKWARD_VALUES[] = {
    {"single quotes", "it's a 'word'", R"("it's a 'word'")"},
    {"quote that ends the text early", "x';da.y='1", R"("x';da.y='1")"},
    {"trailing backslash", "tail\\", R"("tail\\")"},
    {"backslash escapes stay text", R"(\n \u0041 \x41 \' \\)", R"("\\n \\u0041 \\x41 \\' \\\\")"},
    {"line breaks", "line 1\r\nline 2\n", R"("line 1\r\nline 2\n")"},
    {"Chinese and a quote", "姓名'张三'", R"("姓名'张三'")"},
    {"JSON stays text", R"({"a":[1]})", R"("{\"a\":[1]}")"},
    {"empty", "", R"("")"},
};

class QuotedValue : public testing::TestWithParam<std::tuple<QuotingOperation, AwkwardValue>> {};

TEST_P(QuotedValue, IsStoredExactly) {
  const auto& [operation, awkward] = GetParam();
  ScriptJson document = parsed(operation.document);
  operation.write(document, awkward.value);
  EXPECT_EQ(operation.read(document), awkward.value);
  EXPECT_EQ(document.to_json(),
            std::string(operation.json_before) + awkward.json + operation.json_after);
}

INSTANTIATE_TEST_SUITE_P(Operations, QuotedValue,
                         testing::Combine(testing::ValuesIn(QUOTING_OPERATIONS),
                                          testing::ValuesIn(AWKWARD_VALUES)));

TEST(SetMember, AsJsonTakesJsonAndAnEmptyValueIsAnObject) {
  ScriptJson document;
  std::string value;
  document.set_member("o", value, true);
  EXPECT_EQ(value, "{}");
  EXPECT_EQ(document.kind_of("o"), JsonKind::object);

  document.set_member("l", "[1,\"二\"]", true);
  EXPECT_EQ(document.get_text("l[1]"), "二");
  document.set_member("l", "alert(1)", true);  // not JSON: unchanged
  document.set_member_json("l", "");           // nothing: unchanged
  document.set_member_json("l", "{\"x\":");    // broken: unchanged
  EXPECT_EQ(document.get_member_json("l"), "[1,\"二\"]");
  document.set_member_json("o.x", "null");
  EXPECT_EQ(document.to_json(), R"({"o":{"x":null},"l":[1,"二"]})");
}

TEST(SetMember, ExistingMemberKeepsItsPlace) {
  ScriptJson document = parsed(R"({"a":1,"b":2})");
  document.set_member_number("a", 3);
  document.set_member("c", "new");
  EXPECT_EQ(document.to_json(), R"({"a":3,"b":2,"c":"new"})");
}

TEST(SetMember, WritesThatCannotHappenChangeNothing) {
  ScriptJson document = parsed(R"({"s":"abc","z":null,"l":[1]})");
  const std::string before = document.to_json();
  document.set_member("absent.x", "1");     // parent missing
  document.set_member("z.x", "1");          // parent null
  document.set_member("s.x", "1");          // a string takes no members
  document.set_member("l.name", "1");       // an array takes only indices
  document.set_member("['s']", "1");        // not a dot-join path
  document.set_member("", "1");             // no name
  document.set_member("l[99999999]", "1");  // a hole too wide to fill
  document.set_member_number("n", std::nan(""));
  document.set_member_number("n", std::numeric_limits<double>::infinity());
  EXPECT_EQ(document.to_json(), before);
}

TEST(SetMember, ArrayElementsAndHoles) {
  ScriptJson document = parsed(R"({"l":[1]})");
  document.set_member("l[0]", "a");
  document.set_member("l[3]", "d");
  EXPECT_EQ(document.to_json(), R"({"l":["a",null,null,"d"]})");
  EXPECT_EQ(document.count("l"), 4);
}

TEST(SetMemberNumber, KeepsThirteenSignificantDigits) {
  ScriptJson document;
  document.set_member_number("pi", 3.14159265358979);
  document.set_member_number("big", 1e15);
  EXPECT_EQ(document.to_json(), R"({"pi":3.14159265359,"big":1000000000000000})");
  EXPECT_EQ(document.get_text("big"), "1e+015");
  EXPECT_EQ(document.kind_of("pi"), JsonKind::number);
}

TEST(PushMember, ReplacesWhatIsNotAnArray) {
  ScriptJson document = parsed(R"({"o":{"a":1},"l":["x"],"s":"t"})");
  document.push_member("v", "o");
  document.push_member("y", "l");
  document.push_member("{\"k\":[true]}", "s", true);
  document.push_member("1", "new");
  document.push_member("not json", "l", true);  // refused: nothing happens
  document.push_member("v", "absent.x");        // parent missing
  EXPECT_EQ(document.to_json(), R"({"o":["v"],"l":["x","y"],"s":[{"k":[true]}],"new":["1"]})");
  EXPECT_EQ(document.kind_of("o"), JsonKind::array);
  EXPECT_EQ(document.count("o"), 1);
}

TEST(PushMember, OnTheRoot) {
  ScriptJson document;
  document.push_member("a");
  document.push_member("2", "", true);
  EXPECT_EQ(document.to_json(), R"(["a",2])");
}

TEST(RootElements, SetAndRemoveAsSpliceDoes) {
  ScriptJson document;
  document.reset_root(JsonKind::array);
  document.set_root_element(0, "a");
  document.set_root_element(1, "[2]", true);
  document.set_root_element(2, "c");
  document.set_root_element(3, "bad json", true);
  EXPECT_EQ(document.to_json(), R"(["a",[2],"c"])");

  struct Case {
    int index;
    const char* expected;
  };
  for (const Case c : {Case{1, "[1,3,4]"}, Case{-1, "[1,2,3]"}, Case{-9, "[2,3,4]"},
                       Case{4, "[1,2,3,4]"}, Case{0, "[2,3,4]"}}) {
    ScriptJson list = parsed("[1,2,3,4]");
    list.remove_root_element(c.index);
    EXPECT_EQ(list.to_json(), c.expected) << c.index;
  }
  ScriptJson object = parsed(R"({"a":1})");
  object.remove_root_element(0);
  object.set_root_element(5, "x");
  EXPECT_EQ(object.to_json(), R"({"a":1,"5":"x"})");
}

const char* const UNCHANGED = R"({"list":[1,2,3],"o":{"名单":["a","b"]},"s":"abc"})";

struct RemoveCase {
  const char* path;
  const char* expected;
  const char* document = UNCHANGED;
};

class RemoveElementAt : public testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveElementAt, RemovesOneElementOfTheNamedArray) {
  ScriptJson document = parsed(GetParam().document);
  document.remove_element_at(GetParam().path);
  EXPECT_EQ(document.to_json(), GetParam().expected) << GetParam().path;
}

const char* const FIRST_REMOVED = R"({"list":[2,3],"o":{"名单":["a","b"]},"s":"abc"})";

INSTANTIATE_TEST_SUITE_P(
    Paths, RemoveElementAt,
    testing::Values(RemoveCase{"list[1]", R"({"list":[1,3],"o":{"名单":["a","b"]},"s":"abc"})"},
                    RemoveCase{"list[0].x", R"({"list":[2,3],"o":{"名单":["a","b"]},"s":"abc"})"},
                    RemoveCase{"o.名单[1]", R"({"list":[1,2,3],"o":{"名单":["a"]},"s":"abc"})"},
                    RemoveCase{"list", UNCHANGED}, RemoveCase{"list[3]", UNCHANGED},
                    // The index is its leading digits; none means 0.
                    RemoveCase{"list[]", FIRST_REMOVED}, RemoveCase{"list['a']", FIRST_REMOVED},
                    RemoveCase{"list[-1]", FIRST_REMOVED}, RemoveCase{"list[ 2]", FIRST_REMOVED},
                    RemoveCase{"list[2x]", R"({"list":[1,2],"o":{"名单":["a","b"]},"s":"abc"})"},
                    RemoveCase{"list[0002]", R"({"list":[1,2],"o":{"名单":["a","b"]},"s":"abc"})"},
                    RemoveCase{"list[99999999999999999999999]", UNCHANGED},
                    RemoveCase{"s[0]", UNCHANGED}, RemoveCase{"absent[0]", UNCHANGED},
                    RemoveCase{"[0]", UNCHANGED},
                    // The second bytes of 廩 and 廬 in GBK are '[' and ']'.
                    RemoveCase{"廩廬[1]", R"({"廩廬":[1]})", R"({"廩廬":[1,2]})"}));

TEST(Root, ResetSetClearAndHasMember) {
  ScriptJson document = parsed(R"({"a":0,"z":null})");
  EXPECT_TRUE(document.has_member("a"));
  EXPECT_FALSE(document.has_member("z"));
  EXPECT_FALSE(document.has_member("b"));
  EXPECT_FALSE(document.has_member("b.c"));
  EXPECT_FALSE(document.has_member("['a']"));

  document.set_root("plain 'text'");
  EXPECT_EQ(document.to_json(), R"("plain 'text'")");
  document.set_root(R"({"x":[1]})", true);
  EXPECT_EQ(document.get_text("x[0]"), "1");
  document.set_root("x = 1", true);  // not JSON: unchanged
  EXPECT_EQ(document.to_json(), R"({"x":[1]})");

  document.reset_root(JsonKind::array);
  EXPECT_EQ(document.to_json(), "[]");
  document.reset_root(JsonKind::string);  // other kinds do nothing
  EXPECT_EQ(document.to_json(), "[]");
  document.reset_root(JsonKind::absent);
  EXPECT_EQ(document.to_json(), "{}");
  document.set_member("a", "1");
  document.clear();
  EXPECT_EQ(document.to_json(), "{}");
}

// --- life cycle -------------------------------------------------------------

TEST(Lifecycle, ANewDocumentIsAnEmptyObject) {
  const ScriptJson document;
  EXPECT_EQ(document.root_name(), "da");
  EXPECT_EQ(document.to_json(), "{}");
  EXPECT_EQ(document.kind_of(), JsonKind::object);
  EXPECT_EQ(document.count(), 0);
}

TEST(Lifecycle, AfterDestroyEveryOperationIsEmpty) {
  ScriptJson document = parsed(GENERAL_ANSWER);
  document.destroy();
  EXPECT_FALSE(document.parse(GENERAL_ANSWER));
  EXPECT_EQ(document.get_text("words_result[0].words"), "");
  EXPECT_EQ(document.count("words_result"), 0);
  EXPECT_EQ(document.to_json(), "");
  EXPECT_EQ(document.kind_of(), JsonKind::other);
  document.set_member("a", "1");
  document.push_member("x");
  std::vector<std::string> names{"x"};
  EXPECT_EQ(document.member_names(names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(document.clone().to_json(), "");

  document.initialise();
  EXPECT_TRUE(document.parse(GENERAL_ANSWER));
  EXPECT_EQ(document.get_text("words_result[1].words"), "second line");
}

}  // namespace
