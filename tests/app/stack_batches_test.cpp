// Stacks of cards as clerks bring them (a duplex scan, every front then every
// back, photocopy pages with both sides), each read as one batch by the real
// window and the bundled service, in both modes; the text export is held
// against the people the stack was drawn from. Names of the fixture files
// play no part: the program sees a folder of pictures.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_actions.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "recognition/batch_recognition.h"
#include "recognition/local_service.h"
#include "recognition/ocr_service.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/record_export.h"
#include "shell/records_table.h"
#include "tests/support/local_server.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const fs::path kStacks = YANMING_STACK_FIXTURES;

// One person of the manifest: the nine fields in column order (UTF-8).
struct Person {
  Strings fields;
};

std::vector<Person> people_of(const std::string& layout) {
  std::ifstream in(kStacks / "manifest.json");
  const nlohmann::json manifest = nlohmann::json::parse(in);
  std::vector<Person> people;
  // The manifest is UTF-8; this file's plain literals are program text.
  const char8_t* keys[] = {u8"姓名",         u8"性别",     u8"民族",     u8"出生",    u8"住址",
                           u8"公民身份号码", u8"签发机关", u8"签发日期", u8"失效日期"};
  for (const auto& entry : manifest) {
    if (entry["layout"] != layout) continue;
    Person person;
    for (const char8_t* key : keys) {
      const std::string name = reinterpret_cast<const char*>(key);
      person.fields.push_back(entry["record"][name].get<std::string>());
    }
    people.push_back(person);
  }
  return people;
}

std::string digits_of(const std::string& text) {
  std::string digits;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == 'X') digits += c;
  return digits;
}

// Which person a side of an exported row belongs to: the front by its
// number, else its name and birth date; the back by its bureau and dates
// (two of the three, so that one misread field does not lose it). -1 when the
// side is empty, -2 when it fits nobody.
int front_owner(const Strings& row, const std::vector<Person>& people) {
  if (std::all_of(row.begin(), row.begin() + 6, [](const auto& f) { return f.empty(); })) return -1;
  for (std::size_t p = 0; p < people.size(); ++p) {
    const Strings& f = people[p].fields;
    if (digits_of(row[5]) == f[5]) return static_cast<int>(p);
    if (row[0] == f[0] && digits_of(row[3]).size() >= 4 && digits_of(row[3]) == f[3])
      return static_cast<int>(p);
  }
  return -2;
}

int back_owner(const Strings& row, const std::vector<Person>& people) {
  if (row[6].empty() && row[7].empty() && row[8].empty()) return -1;
  int owner = -2;
  int owners = 0;
  for (std::size_t p = 0; p < people.size(); ++p) {
    const Strings& f = people[p].fields;
    const int same = (row[6] == f[6]) + (digits_of(row[7]) == f[7]) +
                     (row[8] == f[8] || digits_of(row[8]) == f[8]);
    if (same >= 2) {
      owner = static_cast<int>(p);
      ++owners;
    }
  }
  return owners == 1 ? owner : -2;
}

class StackBatches : public testing::TestWithParam<std::tuple<std::string, bool>> {
 protected:
  static void SetUpTestSuite() {
    url_ = "http://127.0.0.1:" + std::to_string(testsupport::unused_port());
    started_ = recognition::ensure_local_service(YANMING_OCR_LAUNCHER, url_, 60000);
  }
  static void TearDownTestSuite() { recognition::stop_local_service(); }

  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(kStacks)) << kStacks;
    ASSERT_TRUE(started_) << "the bundled service did not answer at " << url_;
    recognition::set_ocr_base_url_for_tests(url_);
    controller_ = std::make_unique<shell::MainWindowController>(app::program_actions());
    controller_->start();
    for (int i = 0; i < 3000 && main().disabled(shell::按钮_截图); ++i) QTest::qWait(10);
    std::string pattern = (fs::temp_directory_path() / "yanming-stacks-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    shell::mark_records_exported();
    fs::remove_all(folder_);
  }

  ui::Window& main() { return controller_->window(); }

  // The layout's pictures, copied under plain names in the same order, so
  // that nothing but their content and order reaches the program.
  std::string copy_pictures(const std::string& layout) {
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::directory_iterator(kStacks / layout))
      if (entry.path().extension() == ".jpg") pictures.push_back(entry.path());
    std::sort(pictures.begin(), pictures.end());
    const fs::path copies = folder_ / "pictures";
    fs::create_directories(copies);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%03zu.jpg", i + 1);
      fs::copy_file(pictures[i], copies / name);
    }
    return copies.string();
  }

  // The rows of the text export, UTF-8, without the title line.
  std::vector<Strings> exported_rows() {
    ui::set_message_box_answerer([](const std::string&, ui::MessageButtons) { return false; });
    const std::string path = shell::export_records_text(main(), {folder_.string(), {}});
    ui::set_message_box_answerer(nullptr);
    EXPECT_FALSE(path.empty());
    const std::string text =
        platform::gb18030_to_utf8(platform::read_whole_file(path).value_or(""));
    std::vector<Strings> rows;
    std::size_t at = text.find("\r\n");
    while (at != std::string::npos && at + 2 < text.size()) {
      const std::size_t end = text.find("\r\n", at + 2);
      const std::string line = text.substr(at + 2, end - at - 2);
      Strings cells;
      std::stringstream cells_in(line);
      for (std::string cell; std::getline(cells_in, cell, '|');) cells.push_back(cell);
      cells.resize(9);
      rows.push_back(cells);
      at = end;
    }
    return rows;
  }

  static std::string url_;
  static bool started_;
  fs::path folder_;
  std::unique_ptr<shell::MainWindowController> controller_;
};

std::string StackBatches::url_;
bool StackBatches::started_ = false;

TEST_P(StackBatches, EveryPersonOnOneRowAndNoRowMixesTwo) {
  const auto& [layout, precise] = GetParam();
  const std::vector<Person> people = people_of(layout);
  ASSERT_FALSE(people.empty());
  main().set_checked(shell::高精识别单选框, precise);
  main().set_checked(shell::普通识别单选框, !precise);
  // The side chosen on the window plays no part in a batch.
  main().set_checked(shell::国徽单选框, true);
  main().set_checked(shell::个人头像单选框, false);

  recognition::start_batch_recognition(main(), {copy_pictures(layout)});
  while (recognition::batch_recognition_running()) ui::wait_processing_events(20);
  const std::string summary = platform::gb18030_to_utf8(main().text(shell::编辑框_识别结果));
  std::printf("%s, %s: %s\n", layout.c_str(), precise ? "precise" : "general", summary.c_str());

  const std::vector<Strings> rows = exported_rows();
  std::map<int, int> complete_rows;  // person -> rows holding both of their sides
  for (const Strings& row : rows) {
    const int front = front_owner(row, people);
    const int back = back_owner(row, people);
    SCOPED_TRACE(row[0] + " | " + row[5] + " | " + row[6] + " | " + row[7]);
    EXPECT_FALSE(front == -1 && back == -1) << "an empty row";
    if (front >= 0 && back >= 0) {
      EXPECT_EQ(front, back) << "one row holds two people";
      if (front == back) ++complete_rows[front];
    }
  }
  for (const auto& [person, count] : complete_rows) EXPECT_EQ(count, 1) << people[person].fields[0];
  // In precise mode every person ends complete, pages included: the service
  // reads the side asked for wherever it lies on the page.
  if (precise) {
    EXPECT_EQ(complete_rows.size(), people.size()) << summary;
    EXPECT_EQ(rows.size(), people.size()) << summary;
  }
  // General text: wherever the captions were read, which is most cards.
  if (!precise) {
    EXPECT_GE(complete_rows.size() * 2, people.size()) << summary;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, StackBatches,
                         testing::Combine(testing::Values("duplex", "fronts_then_backs", "pages"),
                                          testing::Bool()),
                         [](const auto& info) {
                           return std::get<0>(info.param) +
                                  (std::get<1>(info.param) ? "_precise" : "_general");
                         });

}  // namespace
