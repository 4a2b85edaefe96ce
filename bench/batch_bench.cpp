// Batch recognition against the bundled service: the program's own wiring
// reads a folder of cards as one batch, and the same cards are posted to the
// service one by one by a plain client. The two alternate in one run, so the
// machine's load touches both alike; the figure is the batch's rate as a
// share of the service's own.
//
//   batch_bench LAUNCHER CARDS_FOLDER [CARDS=40] [ROUNDS=2] [fronts|mixed]
//
// "mixed" takes fronts and backs alike; the batch asks for the front of
// every picture, and for the back where the answer had no back's fields,
// while the direct client sends every card once, as its own side.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program_actions.h"
#include "http/web_request.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "recognition/access_token.h"
#include "recognition/batch_pictures.h"
#include "recognition/batch_recognition.h"
#include "recognition/local_service.h"
#include "recognition/ocr_service.h"
#include "recognition/recognition_job.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/records_table.h"
#include "text/base64.h"
#include "text/url_encode.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The cards of the folder (fronts, or fronts and backs alternating), in name
// order, copied into a folder of their own so that the batch reads exactly
// these.
std::vector<std::string> copy_cards(const std::string& cards, std::size_t count, bool mixed,
                                    const fs::path& folder) {
  std::vector<std::string> fronts;
  std::vector<std::string> backs;
  for (const auto& entry : fs::directory_iterator(cards)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".jpg")) continue;
    if (name.starts_with("front_")) fronts.push_back(name);
    if (name.starts_with("back_")) backs.push_back(name);
  }
  std::sort(fronts.begin(), fronts.end(), recognition::natural_name_less);
  std::sort(backs.begin(), backs.end(), recognition::natural_name_less);
  std::vector<std::pair<std::string, std::string>> chosen;  // source, name in the batch
  for (std::size_t i = 0; chosen.size() < count && i < fronts.size(); ++i) {
    // card007a_front.jpg before card007b_back.jpg: each back follows a front.
    const std::string number = std::to_string(1000 + i).substr(1);
    chosen.emplace_back(fronts[i], "card" + number + "a_" + fronts[i]);
    if (mixed && chosen.size() < count && i < backs.size())
      chosen.emplace_back(backs[i], "card" + number + "b_" + backs[i]);
  }
  fs::create_directories(folder);
  std::vector<std::string> copied;
  for (const auto& [source, name] : chosen) {
    fs::copy_file(fs::path(cards) / source, folder / name, fs::copy_options::overwrite_existing);
    copied.push_back((folder / name).string());
  }
  return copied;
}

// One card posted as a plain client of the service would: the file's bytes,
// Base64 and URL-encoded, as the side it shows. True when a result came back.
bool post_directly(const std::string& path) {
  const std::string image = text::url_encode(
      text::base64_encode(platform::read_whole_file(path).value_or("")), true, true);
  http::RequestArguments arguments;
  arguments.method = 1;
  arguments.headers = recognition::FORM_CONTENT_TYPE;
  arguments.body_text =
      "access_token=" + recognition::access_token() + "&image=" + image +
      (path.find("_back_") != std::string::npos ? "&id_card_side=back" : "&id_card_side=front");
  const std::string answer =
      http::web_request_text(recognition::ocr_url(recognition::OCR_IDCARD_PATH), arguments);
  return answer.find("words_result") != std::string::npos &&
         answer.find("error_code") == std::string::npos;
}

double direct_round(const std::vector<std::string>& cards, int& read) {
  const auto start = Clock::now();
  for (const std::string& card : cards) read += post_directly(card) ? 1 : 0;
  return seconds_since(start);
}

double batch_round(ui::Window& window, const std::string& folder, std::size_t cards, int& filed) {
  const auto start = Clock::now();
  recognition::start_batch_recognition(window, {folder});
  while (recognition::batch_recognition_running()) ui::wait_processing_events(2);
  const double elapsed = seconds_since(start);
  // "批量识别完成：完整记录 N 条，只有一面 M 条，失败 K 张。": every card
  // not failed was read.
  const std::string summary = window.text(shell::编辑框_识别结果);
  const std::size_t at = summary.find("失败 ");
  if (std::getenv("BATCH_BENCH_SHOW_SUMMARY")) std::printf("%s\n", summary.c_str());
  if (at != std::string::npos)
    filed +=
        static_cast<int>(cards) - std::atoi(summary.c_str() + at + std::string("失败 ").size());
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LAUNCHER CARDS_FOLDER [CARDS] [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string launcher = argv[1];
  const std::string cards_folder = argv[2];
  const std::size_t count = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 40;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 2;
  const bool mixed = argc > 5 && std::string(argv[5]) == "mixed";
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ui::Application application(argc, argv);

  const std::string url = "http://127.0.0.1:17991";
  if (!recognition::ensure_local_service(launcher, url, 60000)) {
    std::fprintf(stderr, "the bundled service did not answer at %s\n", url.c_str());
    return 1;
  }
  recognition::set_ocr_base_url_for_tests(url);
  const fs::path folder = fs::temp_directory_path() / "yanming-batch-bench";
  const std::vector<std::string> cards = copy_cards(cards_folder, count, mixed, folder);

  shell::MainWindowController controller(app::program_actions());
  controller.start();
  ui::Window& window = controller.window();
  window.set_checked(shell::高精识别单选框, true);
  window.set_checked(shell::普通识别单选框, false);

  // The models load on the first request: warm up outside the timing.
  int ignored = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(2, cards.size()); ++i)
    ignored += post_directly(cards[i]) ? 1 : 0;

  double direct_seconds = 0;
  double batch_seconds = 0;
  int read = 0;
  int filed = 0;
  for (int round = 0; round < rounds; ++round) {
    const double direct = direct_round(cards, read);
    const double batch = batch_round(window, folder.string(), cards.size(), filed);
    std::printf("round %d: direct %.2f cards/s, batch %.2f cards/s\n", round + 1,
                cards.size() / direct, cards.size() / batch);
    direct_seconds += direct;
    batch_seconds += batch;
  }
  const double total = static_cast<double>(cards.size()) * rounds;
  const double direct_rate = total / direct_seconds;
  const double batch_rate = total / batch_seconds;
  std::printf("cards per round: %zu (%s), rounds: %d\n", cards.size(),
              mixed ? "fronts and backs" : "fronts", rounds);
  std::printf("service directly, one by one: %.2f cards/s (%d of %.0f read)\n", direct_rate, read,
              total);
  std::printf("program, one batch:           %.2f cards/s (%d of %.0f filed)\n", batch_rate, filed,
              total);
  std::printf("batch / direct: %.2f\n", batch_rate / direct_rate);

  shell::mark_records_exported();
  recognition::stop_local_service();
  fs::remove_all(folder);
  return 0;
}
