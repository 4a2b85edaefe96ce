// What the records store costs: filing one record with a 100 KB picture in
// the model backed by the store (one committed, fully synced transaction),
// beside filing it in the model alone, in the same run; and opening a store
// of 10,000 records (40 KB picture each) and filling the model from it, as
// the program does at start. The data folder is a temporary folder on the
// same disk as /tmp (TMPDIR chooses another).
//
//   store_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/records_model.h"
#include "store/records_database.h"

namespace {

namespace fs = std::filesystem;

fs::path temporary_folder(const char* name) {
  std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

shell::IdCardRecord card(int number) {
  shell::IdCardRecord record;
  record.name = "张三" + std::to_string(number);
  record.sex = "男";
  record.ethnicity = "汉";
  record.birth_date = "19900307";
  record.address = "北京市东城区景山前街4号故宫博物院职工宿舍3单元502室";
  record.id_number = "11010119900307123X";
  record.issuing_authority = "北京市公安局东城分局";
  record.issue_date = "20150302";
  record.expiry_date = "20350302";
  return record;
}

shell::RecordPicture picture(std::size_t bytes) {
  return {shell::PictureSide::front, std::string(bytes, '\x5a'), ""};
}

void BM_FileRecordInModelOnly(benchmark::State& state) {
  shell::RecordsModel model;
  int number = 0;
  for (auto _ : state) model.add(card(++number), {picture(100000)});
}
BENCHMARK(BM_FileRecordInModelOnly)->UseRealTime();

void BM_FileRecordInStore(benchmark::State& state) {
  const fs::path folder = temporary_folder("yanming-bench-file");
  {
    store::OpenedStore opened = store::open_records_store(folder.string());
    if (!opened.store) std::abort();
    shell::RecordsModel model;
    model.attach_store(std::move(opened.store), {});
    int number = 0;
    for (auto _ : state) model.add(card(++number), {picture(100000)});
    if (!model.all_stored()) state.SkipWithError("a write failed");
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_FileRecordInStore)->UseRealTime();

void BM_OpenStoreOf10000Records(benchmark::State& state) {
  static const fs::path folder = [] {
    const fs::path made = temporary_folder("yanming-bench-open");
    store::OpenedStore opened = store::open_records_store(made.string());
    // One transaction: ten thousand synced ones would take minutes.
    std::vector<shell::StoredRecord> all;
    std::vector<std::vector<shell::RecordPicture>> pictures;
    for (int number = 1; number <= 10000; ++number) {
      all.push_back({static_cast<shell::RecordId>(number), card(number), true});
      all.back().record.seq_no = std::to_string(number);
      pictures.push_back({picture(40000)});
    }
    if (!opened.store || !opened.store->replace_all(all, pictures)) std::abort();
    return made;
  }();
  for (auto _ : state) {
    store::OpenedStore opened = store::open_records_store(folder.string());
    shell::RecordsModel model;
    model.attach_store(std::move(opened.store), std::move(opened.records));
    if (model.size() != 10000) state.SkipWithError("records missing");
  }
}
BENCHMARK(BM_OpenStoreOf10000Records)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
