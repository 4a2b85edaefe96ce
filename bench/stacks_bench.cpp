// Stacks of cards as batches: complete records per minute from the program,
// against the rate at which the bundled service itself answers the same
// pictures. The service is asked once per picture by a plain client, as
// many at a time as the batch sends; the program asks again where a picture
// may hold both sides. Batch and client take turns in one run, so the
// machine's load touches both alike.
//
//   stacks_bench LAUNCHER STACKS_FOLDER [ROUNDS=1] [precise|general]
//
// STACKS_FOLDER holds one folder per layout (duplex, fronts_then_backs,
// pages) and manifest.json, which gives the number of people of each.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program_actions.h"
#include "http/web_request.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "recognition/access_token.h"
#include "recognition/batch_recognition.h"
#include "recognition/local_service.h"
#include "recognition/ocr_service.h"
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

std::vector<std::string> pictures_of(const fs::path& folder) {
  std::vector<std::string> pictures;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".jpg") pictures.push_back(entry.path().string());
  std::sort(pictures.begin(), pictures.end());
  return pictures;
}

// How many people the manifest lists for a layout: a count of its "layout"
// lines, which is all this needs of the file.
int people_of(const fs::path& stacks, const std::string& layout) {
  std::ifstream in(stacks / "manifest.json");
  int people = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("\"layout\": \"" + layout + "\"") != std::string::npos) ++people;
  return people;
}

// One picture posted once, as a plain client of the service would.
bool post_once(const std::string& path, bool precise) {
  const std::string image = text::url_encode(
      text::base64_encode(platform::read_whole_file(path).value_or("")), true, true);
  http::RequestArguments arguments;
  arguments.method = 1;
  arguments.headers = recognition::FORM_CONTENT_TYPE;
  arguments.body_text = "access_token=" + recognition::access_token() + "&image=" + image +
                        (precise ? "&id_card_side=front" : "");
  const std::string answer = http::web_request_text(
      recognition::ocr_url(precise ? recognition::OCR_IDCARD_PATH : recognition::OCR_GENERAL_PATH),
      arguments);
  return answer.find("words_result") != std::string::npos;
}

// The pictures posted by as many clients as the batch keeps in flight.
double direct_round(const std::vector<std::string>& pictures, bool precise) {
  const auto start = Clock::now();
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < recognition::BATCH_PICTURES_IN_FLIGHT; ++i) {
    clients.emplace_back([&] {
      for (std::size_t at = next++; at < pictures.size(); at = next++)
        post_once(pictures[at], precise);
    });
  }
  for (std::thread& client : clients) client.join();
  return seconds_since(start);
}

// The batch's seconds; `complete` gets the complete records it reported.
double batch_round(ui::Window& window, const std::string& folder, int& complete) {
  const auto start = Clock::now();
  recognition::start_batch_recognition(window, {folder});
  while (recognition::batch_recognition_running()) ui::wait_processing_events(2);
  const double elapsed = seconds_since(start);
  // "批量识别完成：完整记录 N 条，…"
  const std::string summary = window.text(shell::编辑框_识别结果);
  const std::string marker = "完整记录 ";
  const std::size_t at = summary.find(marker);
  if (at != std::string::npos) complete += std::atoi(summary.c_str() + at + marker.size());
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LAUNCHER STACKS_FOLDER [ROUNDS] [precise|general]\n", argv[0]);
    return 2;
  }
  const std::string launcher = argv[1];
  const fs::path stacks = argv[2];
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 1;
  const bool precise = !(argc > 4 && std::string(argv[4]) == "general");
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ui::Application application(argc, argv);

  const std::string url = "http://127.0.0.1:17992";
  if (!recognition::ensure_local_service(launcher, url, 60000)) {
    std::fprintf(stderr, "the bundled service did not answer at %s\n", url.c_str());
    return 1;
  }
  recognition::set_ocr_base_url_for_tests(url);
  shell::MainWindowController controller(app::program_actions());
  controller.start();
  ui::Window& window = controller.window();
  window.set_checked(shell::高精识别单选框, precise);
  window.set_checked(shell::普通识别单选框, !precise);
  while (recognition::access_token().empty()) ui::wait_processing_events(10);

  std::printf("mode: %s, rounds: %d\n", precise ? "precise" : "general", rounds);
  double all_batch = 0, all_direct = 0;
  int all_complete = 0, all_people = 0;
  std::size_t all_pictures = 0;
  for (const std::string layout : {"duplex", "fronts_then_backs", "pages"}) {
    const std::vector<std::string> pictures = pictures_of(stacks / layout);
    const int people = people_of(stacks, layout);
    if (pictures.empty()) continue;
    post_once(pictures.front(), precise);  // the models load on the first request
    double batch = 0, direct = 0;
    int complete = 0;
    for (int round = 0; round < rounds; ++round) {
      direct += direct_round(pictures, precise);
      batch += batch_round(window, (stacks / layout).string(), complete);
    }
    const double service_pictures = pictures.size() * rounds * 60.0 / direct;
    // Were the service's answers all it took, at one request a picture.
    const double service_records = people * rounds * 60.0 / direct;
    const double batch_records = complete * 60.0 / batch;
    std::printf(
        "%-18s %2zu pictures, %2d people: service %.1f pictures/min = %.1f records/min; "
        "batch %.1f complete records/min (%d of %d complete); batch / service %.2f\n",
        layout.c_str(), pictures.size(), people, service_pictures, service_records, batch_records,
        complete, people * rounds, batch_records / service_records);
    all_batch += batch;
    all_direct += direct;
    all_complete += complete;
    all_people += people * rounds;
    all_pictures += pictures.size() * rounds;
  }
  const double service_records = all_people * 60.0 / all_direct;
  const double batch_records = all_complete * 60.0 / all_batch;
  std::printf(
      "all stacks: service %.1f pictures/min = %.1f records/min; batch %.1f complete "
      "records/min (%d of %d complete); batch / service %.2f\n",
      all_pictures * 60.0 / all_direct, service_records, batch_records, all_complete, all_people,
      batch_records / service_records);

  shell::mark_records_exported();
  recognition::stop_local_service();
  return 0;
}
