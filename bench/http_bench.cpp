// What an answer's header block costs to walk: the lines split and each read
// for its Location and cookie, the cookies merged, as the request engine does
// after every exchange. Run at n and 2n lines in the same run: the time per
// line stays the same when the walks are linear in the header size.

#include "http/header_text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string header_block(int lines) {
  std::string block = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < lines; ++i) block += "Set-Cookie: c" + std::to_string(i) + "=v; path=/\r\n";
  return block + "\r\n";
}

void header_walk(benchmark::State& state) {
  const std::string block = header_block(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string new_cookies;
    for (const std::string& line : http::split_text(block, "\r\n")) {
      benchmark::DoNotOptimize(http::find_text(line, "Location:"));
      const std::size_t at = http::find_text(line, "Set-Cookie");
      if (at != std::string::npos) new_cookies += http::header_value(line) + "; ";
    }
    std::string old_cookies = "a=1; b=2";
    http::merge_cookies(old_cookies, new_cookies);
    benchmark::DoNotOptimize(old_cookies);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(header_walk)->Arg(10'600)->Arg(21'200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
