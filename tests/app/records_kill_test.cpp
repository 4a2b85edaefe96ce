// The program killed (SIGKILL: a crash, a power cut, a frozen desktop's
// logout) at several moments of a day's work, then started again: the table
// comes back as it was shown before the kill, nothing twice.

#include <QImage>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/local_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

int rows_of(const std::string& table) {
  return table.empty() ? 0 : 1 + static_cast<int>(std::count(table.begin(), table.end(), ';'));
}

// One run of the program's records, driven through its standard input.
class Probe {
 public:
  Probe(const fs::path& data_home, const std::string& ocr_url) {
    int to_probe[2];
    int from_probe[2];
    if (::pipe(to_probe) != 0 || ::pipe(from_probe) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_probe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_probe[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_probe[1]);
    posix_spawn_file_actions_addclose(&actions, from_probe[0]);
    std::vector<std::string> environment{"XDG_DATA_HOME=" + data_home.string()};
    for (char** entry = environ; *entry; ++entry)
      if (!std::string(*entry).starts_with("XDG_DATA_HOME=")) environment.push_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = RECORDS_PROBE;
    std::string url = ocr_url;
    char* argv[] = {program.data(), url.data(), nullptr};
    if (posix_spawn(&pid_, RECORDS_PROBE, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_probe[0]);
    ::close(from_probe[1]);
    in_ = to_probe[1];
    out_ = from_probe[0];
    while (const auto line = read_line()) {
      if (line->starts_with("NOTE ")) note = line->substr(5);
      if (line->starts_with("TABLE ")) {
        table = line->substr(6);
        break;
      }
    }
  }
  ~Probe() {
    kill();
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }

  // Sends a command and waits until it has been carried out; the table as
  // shown then.
  std::string command(const std::string& line) {
    const std::string sent = line + "\n";
    if (::write(in_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return {};
    while (const auto answer = read_line()) {
      if (answer->starts_with("TABLE ")) table = answer->substr(6);
      if (answer->starts_with("PICTURES ")) pictures = std::stoi(answer->substr(9));
      if (*answer == "DONE") break;
    }
    return table;
  }

  // Reads tables as they are shown until one passes `wanted`.
  bool wait_for_table(const std::function<bool(const std::string&)>& wanted) {
    while (!wanted(table)) {
      const auto line = read_line();
      if (!line) return false;
      if (line->starts_with("TABLE ")) table = line->substr(6);
    }
    return true;
  }

  // Lines that come within `quiet` leave the table as it is.
  void expect_no_change_for(std::chrono::milliseconds quiet) {
    const std::string before = table;
    const auto until = Clock::now() + quiet;
    while (const auto line = read_line(until)) {
      if (line->starts_with("TABLE ")) table = line->substr(6);
    }
    EXPECT_EQ(table, before);
  }

  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::string note;
  std::string table;
  int pictures = -1;

 private:
  std::optional<std::string> read_line(Clock::time_point until = Clock::now() +
                                                                 std::chrono::seconds(30)) {
    for (;;) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0 || out_ < 0) return std::nullopt;
      pollfd ready{out_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

class KilledProgram : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "yanming-kill-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Starts the program again: it must show exactly `shown`, say how many came
  // back, and go on numbering and storing from there without doubling any.
  void expect_restored(const std::string& shown, int unexported) {
    const int rows = rows_of(shown);
    {
      Probe again(root_ / "data", ocr_url_);
      EXPECT_EQ(again.table, shown);
      EXPECT_EQ(again.note, rows == 0 ? ""
                                      : "已恢复上次的 " + std::to_string(rows) + " 条记录（其中 " +
                                            std::to_string(unexported) + " 条未导出）。");
      again.command("front 再来");
      EXPECT_EQ(rows_of(again.table), rows + 1);
      shown_after_restart_ = again.table;
    }
    Probe third(root_ / "data", ocr_url_);
    EXPECT_EQ(third.table, shown_after_restart_) << "nothing twice after a second restart";
  }

  fs::path root_;
  std::string ocr_url_ = "http://127.0.0.1:9";
  std::string shown_after_restart_;
};

TEST_F(KilledProgram, KilledRightAfterADeleteOrDuringACorrectionTheTableComesBackAsShown) {
  const struct {
    const char* what;
    std::vector<std::string> commands;
    std::string expected_names;  // names in the table, for a check of the case itself
  } cases[] = {
      {"right after a delete", {"front 甲", "front 乙", "front 丙", "delete 1"}, "甲丙"},
      {"right after a correction", {"front 甲", "front 乙", "correct 0 甲改"}, "甲改乙"},
      {"while a correction is being typed",
       {"front 甲", "correct 0 甲改", "edit 0 未确认"},
       "甲改"},
      {"every row deleted", {"front 甲", "delete 0"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "data");
    std::string shown;
    {
      Probe probe(root_ / "data", ocr_url_);
      for (const std::string& command : c.commands) shown = probe.command(command);
      probe.kill();
    }
    std::string names;
    for (std::size_t at = 0; (at = shown.find('|', at)) != std::string::npos;) {
      const std::size_t end = shown.find('|', at + 1);
      names += shown.substr(at + 1, end - at - 1);
      at = shown.find(';', end);
      if (at == std::string::npos) break;
    }
    EXPECT_EQ(names, c.expected_names) << shown;
    expect_restored(shown, rows_of(shown));
  }
}

// A batch of two cards is filed, and the first picture of the next batch is
// still with the service when the program is killed: the records shown come
// back, with their pictures, and nothing of the unfinished batch.
TEST_F(KilledProgram, KilledMidBatchTheFiledRecordsComeBackWithTheirPictures) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<int> answered{0};
  testsupport::LocalServer server;
  server.on(
      "POST", "/rest/2.0/ocr/v1/idcard", [&](const httplib::Request&, httplib::Response& response) {
        const int number = ++answered;
        // Both pictures of the unfinished batch are held: they may reach the
        // service in either order, and the batch files its first picture
        // first, so holding only one of them could still let one row through.
        if (number >= 3) {
          std::unique_lock lock(mutex);
          released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        }
        response.set_content(utf8(u8R"({"words_result":{"姓名":{"words":"卡)") +
                                 std::to_string(number) +
                                 utf8(u8R"("},"性别":{"words":"男"},"民族":{"words":"汉"},)"
                                      u8R"("出生":{"words":"19900307"},"住址":{"words":"某路1号"},)"
                                      u8R"("公民身份号码":{"words":"11010119900307123X"}},)"
                                      u8R"("image_status":"normal"})"),
                             "application/json");
      });
  server.start();
  ocr_url_ = server.url();
  const auto folder_of_cards = [this](const std::string& name, int first) {
    const fs::path cards = root_ / name;
    fs::create_directories(cards);
    for (int i = first; i < first + 2; ++i) {
      QImage card(40 + i, 30, QImage::Format_RGB32);
      card.fill(Qt::darkCyan);
      card.save(QString::fromStdString((cards / ("card" + std::to_string(i) + ".png")).string()));
    }
    return cards.string();
  };
  const std::string filed = folder_of_cards("filed", 1);
  const std::string unfinished = folder_of_cards("unfinished", 3);

  std::string shown;
  {
    Probe probe(root_ / "data", ocr_url_);
    probe.command("front 甲");
    probe.command("batch " + filed);
    ASSERT_TRUE(probe.wait_for_table([](const std::string& t) { return rows_of(t) == 3; }));
    probe.command("batch " + unfinished);
    for (int waited = 0; answered < 3 && waited < 3000; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(answered, 3) << "the unfinished batch reached the service";
    // Its other picture, when sent alongside, is held as well; on a loaded
    // machine it can reach the service late.
    for (int waited = 0; answered < 4 && waited < 3000; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    probe.expect_no_change_for(std::chrono::milliseconds(300));
    shown = probe.table;
    probe.kill();
  }
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  {
    Probe restarted(root_ / "data", ocr_url_);
    EXPECT_EQ(restarted.table, shown);
    for (int row = 0; row < 3; ++row) {
      restarted.command("pictures " + std::to_string(row));
      EXPECT_EQ(restarted.pictures, 1) << "row " << row;
    }
  }
  expect_restored(shown, 3);
}

}  // namespace
