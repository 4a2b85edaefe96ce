// What one recognition costs in JSON work: parse the identity-card answer and
// read the error code and the six front-side fields, beside a bare
// nlohmann::json::parse of the same answer in the same run; and large
// documents of the worst shapes, likewise side by side. The literals are
// GBK (as the HTTP layer hands answers over); the bare parse gets the UTF-8
// that came off the network.

#include "json/json_text.h"
#include "json/script_json.h"
#include "platform/codepage.h"
#include "text/gb18030_char.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace {

// A front-side answer of the identity-card operation, padded out with the
// quality and location members the service adds, about 4 KB.
std::string id_card_answer() {
  const char* const fields[][2] = {
      {"住址", "北京市东城区景山前街4号故宫博物院职工宿舍3单元502室"},
      {"公民身份号码", "11010119900307123X"},
      {"出生", "19900307"},
      {"姓名", "张三丰"},
      {"性别", "男"},
      {"民族", "汉"},
  };
  std::string words;
  int top = 40;
  for (const auto& [key, value] : fields) {
    if (!words.empty()) words += ",";
    const std::string t = std::to_string(top += 47);
    // The address comes with the place of every character, as the service
    // gives when asked for single characters.
    std::string chars;
    const std::string_view address = fields[0][1];
    if (value == address) {
      int left = 107;
      for (std::size_t i = 0; i < address.size(); i += text::char_length_at(address, i)) {
        chars += chars.empty() ? ",\"chars\":[" : ",";
        chars += "{\"char\":\"";
        chars.append(address.substr(i, text::char_length_at(address, i)));
        chars += "\",\"location\":{\"top\":" + t + ",\"left\":" + std::to_string(left += 11) +
                 ",\"width\":11,\"height\":24}}";
      }
      chars += "]";
    }
    words += std::string("\"") + key + "\":{\"location\":{\"top\":" + t +
             ",\"left\":107,\"width\":279,\"height\":48},\"words\":\"" + value +
             "\",\"probability\":{\"average\":0.9973215461,\"min\":0.9812040329,"
             "\"variance\":0.0000312784},\"vertexes_location\":[{\"x\":107,\"y\":" +
             t + "},{\"x\":386,\"y\":" + t + "},{\"x\":386,\"y\":" + std::to_string(top + 48) +
             "},{\"x\":107,\"y\":" + std::to_string(top + 48) + "}]" + chars + "}";
  }
  std::string answer =
      "{\"log_id\":1735268591234567890,\"direction\":0,\"image_status\":\"normal\","
      "\"idcard_number_type\":1,\"edit_tool\":\"\",\"risk_type\":\"normal\","
      "\"card_quality\":{\"IsClear\":1,\"IsClear_propobility\":0.9915,"
      "\"IsComplete\":1,\"IsComplete_propobility\":0.9987,\"IsNoCover\":1,"
      "\"IsNoCover_propobility\":0.9962},"
      "\"photo_location\":{\"top\":60,\"left\":480,\"width\":170,\"height\":210},"
      "\"card_location\":{\"top\":12,\"left\":8,\"width\":700,\"height\":440},"
      "\"words_result\":{" +
      words + "},\"words_result_num\":6}";
  return answer;
}

const std::string& gbk_answer() {
  static const std::string answer = id_card_answer();
  return answer;
}

const std::string& utf8_answer() {
  static const std::string answer = platform::gb18030_to_utf8(gbk_answer());
  return answer;
}

// The reads of a recognition on the precise front side, in its order.
void recognition_reads(benchmark::State& state) {
  const char* const paths[] = {
      "['words_result'].姓名.words", "['words_result'].性别.words",
      "['words_result'].民族.words", "['words_result'].出生.words",
      "['words_result'].住址.words", "['words_result'].公民身份号码.words",
  };
  json::ScriptJson check;
  if (!check.parse(gbk_answer()) || check.get_text(paths[5]) != "11010119900307123X" ||
      check.count("['words_result'].住址.chars") != 28) {
    state.SkipWithError("the answer does not read as expected");
    return;
  }
  for (auto _ : state) {
    json::ScriptJson document;
    document.parse(gbk_answer());
    std::string code = document.get_text("error_code");
    benchmark::DoNotOptimize(code);
    for (const char* path : paths) {
      std::string field = document.get_text(path);
      benchmark::DoNotOptimize(field);
    }
    document.destroy();
  }
  state.counters["answer_bytes"] = static_cast<double>(utf8_answer().size());
}
BENCHMARK(recognition_reads);

void script_json_parse_only(benchmark::State& state) {
  for (auto _ : state) {
    json::ScriptJson document;
    benchmark::DoNotOptimize(document.parse(gbk_answer()));
  }
}
BENCHMARK(script_json_parse_only);

// The share of the GBK edge: the answer turned back into UTF-8 for the library.
void answer_gbk_to_utf8(benchmark::State& state) {
  for (auto _ : state) {
    std::string utf8 = platform::gb18030_to_utf8(gbk_answer());
    benchmark::DoNotOptimize(utf8);
  }
}
BENCHMARK(answer_gbk_to_utf8);

void bare_nlohmann_parse(benchmark::State& state) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(utf8_answer());
    benchmark::DoNotOptimize(value);
  }
  state.counters["answer_bytes"] = static_cast<double>(utf8_answer().size());
}
BENCHMARK(bare_nlohmann_parse);

// Documents as large as an answer may be (just under the 4 MB limit), of the
// shapes that once made parsing slow: one flat object of many short members,
// one long array, and objects and arrays nested as deep as allowed, over and
// over. Each is parsed by the JSON layer and, beside it in the same run, by a
// bare nlohmann::json::parse; compare the times of each pair.
constexpr std::size_t LARGE_DOCUMENT_BYTES = 4'000'000;

std::string flat_object() {
  std::string text = "{";
  for (int i = 0; text.size() < LARGE_DOCUMENT_BYTES - 32; ++i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i % 1000) + ",";
  }
  text.back() = '}';
  return text;
}

std::string long_array() {
  std::string text = "[";
  for (int i = 0; text.size() < LARGE_DOCUMENT_BYTES - 32; ++i) {
    text += (i % 3 == 0) ? "\"s" + std::to_string(i) + "\"," : std::to_string(i) + ",";
  }
  text.back() = ']';
  return text;
}

std::string deeply_nested() {
  // An object and an array in turn, 250 levels: within the depth limit.
  std::string opening;
  std::string closing;
  for (int level = 0; level < 125; ++level) {
    opening += "{\"a\":[";
    closing = "]}" + closing;
  }
  const std::string one = opening + "1" + closing;
  std::string text = "[";
  while (text.size() + one.size() + 2 < LARGE_DOCUMENT_BYTES) text += one + ",";
  text.back() = ']';
  return text;
}

const std::string& large_document(int shape) {
  static const std::string documents[] = {flat_object(), long_array(), deeply_nested()};
  return documents[shape];
}

void set_shape_label(benchmark::State& state) {
  static const char* const names[] = {"flat_object", "long_array", "deeply_nested"};
  state.SetLabel(names[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(large_document(state.range(0)).size()));
}

void large_parse_json_text(benchmark::State& state) {
  const std::string& text = large_document(static_cast<int>(state.range(0)));
  if (!json::parse_json_text(text)) {
    state.SkipWithError("the document does not parse");
    return;
  }
  for (auto _ : state) {
    auto value = json::parse_json_text(text);
    benchmark::DoNotOptimize(value);
  }
  set_shape_label(state);
}
BENCHMARK(large_parse_json_text)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same through the program's document, as an answer is parsed.
void large_script_json_parse(benchmark::State& state) {
  const std::string& text = large_document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    json::ScriptJson document;
    benchmark::DoNotOptimize(document.parse(text));
  }
  set_shape_label(state);
}
BENCHMARK(large_script_json_parse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void large_bare_nlohmann_parse(benchmark::State& state) {
  const std::string& text = large_document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  set_shape_label(state);
}
BENCHMARK(large_bare_nlohmann_parse)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
