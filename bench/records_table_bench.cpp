// Files 1,000 records into MainWindow's records table on Qt's offscreen
// platform. "Whole table" adds, after each filing, the work every change used
// to cost: every record checked again and every cell's mark worked out.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/ui.h"
#include "shell/main_window.h"
#include "shell/record_checks.h"
#include "shell/record_fields.h"
#include "shell/records_table.h"

namespace {

constexpr int kRecords = 1000;

shell::IdCardRecord record(int i) {
  shell::IdCardRecord r;
  r.name = "张三";
  r.sex = i % 2 ? "男" : "女";
  r.ethnicity = "汉";
  r.birth_date = "1990年1月1日";
  r.address = "某省某市某路" + std::to_string(i) + "号";
  r.id_number = "1101011990010" + std::to_string(10000 + i);
  r.issuing_authority = "某市公安局";
  r.issue_date = "20100101";
  r.expiry_date = "20300101";
  return r;
}

void file_records(benchmark::State& state, bool whole_table) {
  for (auto _ : state) {
    state.PauseTiming();
    shell::MainWindowController controller(shell::MainWindowActions{});
    state.ResumeTiming();
    for (int i = 0; i < kRecords; ++i) {
      shell::append_record_row(controller.window(), record(i));
      if (whole_table) {
        const auto problems =
            shell::check_records(shell::records().records(), shell::local_today());
        std::size_t marks = 0;
        for (const auto& row : problems)
          for (const shell::RecordField& field : shell::record_fields())
            marks += shell::problems_text(row, field.member).size();
        benchmark::DoNotOptimize(marks);
      }
    }
    ui::wait_processing_events(0);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_FileRecords(benchmark::State& state) { file_records(state, false); }
void BM_FileRecordsCheckingTheWholeTable(benchmark::State& state) { file_records(state, true); }

BENCHMARK(BM_FileRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRecordsCheckingTheWholeTable)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::Application application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
