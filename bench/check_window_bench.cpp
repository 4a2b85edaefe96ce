// Selecting a row, opening the check window and moving on to the next
// flagged record, in a 500-record table on Qt's offscreen platform, each
// with the repaint it causes. The records with pictures are kept in a real
// records store in a temporary folder, where the pictures are read back
// from on demand, as in the program.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui.h"
#include "shell/check_window.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/record_checks.h"
#include "shell/records_table.h"
#include "store/records_database.h"

namespace {

constexpr int kRecords = 500;

// A card photographed at the size a 400 KB limit lets through, with enough
// detail that its JPEG costs what a real one does to decode.
std::string card_picture(QColor colour) {
  QImage image(1600, 1000, QImage::Format_RGB32);
  image.fill(colour);
  QPainter painter(&image);
  for (int i = 0; i < 4000; ++i) {
    painter.setPen(QColor::fromHsv((i * 37) % 360, 80, (i * 53) % 255));
    painter.drawLine((i * 131) % 1600, (i * 71) % 1000, (i * 17) % 1600, (i * 29) % 1000);
  }
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes.toStdString();
}

const std::string kBoxes =
    R"({"\u59d3\u540d":{"left":300,"top":120,"width":260,"height":70},)"
    R"("\u516c\u6c11\u8eab\u4efd\u53f7\u7801":{"left":520,"top":820,"width":900,"height":80}})";

// Every other record's number has a wrong check character, so that half the
// table is flagged.
shell::IdCardRecord record(int i) {
  shell::IdCardRecord r;
  r.name = "张三";
  r.sex = "男";
  r.ethnicity = "汉";
  r.birth_date = "1990年1月1日";
  r.address = "某省某市某路" + std::to_string(i) + "号";
  const std::string first17 = "1101011990010" + std::to_string(1000 + i);
  const char check = shell::id_number_check_character(first17);
  r.id_number = first17 + (i % 2 ? check : (check == '0' ? '1' : '0'));
  r.issuing_authority = "某市公安局";
  r.issue_date = "20100101";
  r.expiry_date = "20300101";
  return r;
}

// The table a benchmark runs on, built once for each kind: the records model
// is the program's one, so only one table lives at a time.
struct Table {
  explicit Table(bool with_pictures)
      : folder(std::filesystem::temp_directory_path() /
               ("yanming-check-bench-" + std::to_string(getpid()))) {
    controller = std::make_unique<shell::MainWindowController>(shell::MainWindowActions{});
    controller->start();
    std::vector<shell::RecordPicture> pictures;
    if (with_pictures) {
      std::filesystem::create_directories(folder);
      store::OpenedStore opened = store::open_records_store(folder.string());
      shell::restore_records(controller->window(), std::move(opened.store),
                             std::move(opened.records));
      pictures = {{shell::PictureSide::front, card_picture(QColor(230, 220, 200)), kBoxes},
                  {shell::PictureSide::back, card_picture(QColor(200, 220, 230)), ""}};
    }
    for (int i = 0; i < kRecords; ++i)
      shell::append_record_row(controller->window(), record(i), pictures);
    shell::mark_records_exported();
    ui::wait_processing_events(0);
  }
  ~Table() {
    controller.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<shell::MainWindowController> controller;
};

std::unique_ptr<Table> g_table;
bool g_table_has_pictures = false;

Table& table(bool with_pictures) {
  if (!g_table || g_table_has_pictures != with_pictures) {
    g_table.reset();
    g_table = std::make_unique<Table>(with_pictures);
    g_table_has_pictures = with_pictures;
  }
  return *g_table;
}

void select_rows(benchmark::State& state, bool with_pictures) {
  ui::Window& window = table(with_pictures).controller->window();
  int row = 0;
  for (auto _ : state) {
    row = (row + 7) % kRecords;
    window.select_row(shell::超级列表框1, row);
    ui::wait_processing_events(0);
  }
}

void BM_SelectRowWithoutPicture(benchmark::State& state) { select_rows(state, false); }
void BM_SelectRowThePictureFollows(benchmark::State& state) { select_rows(state, true); }

void BM_OpenCheckWindow(benchmark::State& state) {
  shell::MainWindowController& controller = *table(true).controller;
  int row = 0;
  for (auto _ : state) {
    row = (row + 7) % kRecords;
    shell::CheckWindow* check = controller.open_check_window(row);
    ui::wait_processing_events(0);
    state.PauseTiming();
    check->window().close();
    ui::wait_processing_events(0);
    state.ResumeTiming();
  }
}

void BM_CheckWindowNextFlagged(benchmark::State& state) {
  shell::MainWindowController& controller = *table(true).controller;
  shell::CheckWindow* check = controller.open_check_window(0);
  for (auto _ : state) {
    check->show_next_to_check();
    ui::wait_processing_events(0);
  }
  check->window().close();
}

BENCHMARK(BM_SelectRowWithoutPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectRowThePictureFollows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCheckWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckWindowNextFlagged)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::Application application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_table.reset();  // the table, its store and its folder go before the toolkit
  return 0;
}
