#include "shell/record_export.h"

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/codepage.h"
#include "tests/shell/shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using shell_test::kBackLabelled;
using shell_test::kFrontLabelled;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Export expectations are written in UTF-8 here and compared as GBK bytes.
std::string gbk(const char8_t* utf8) {
  return platform::utf8_to_gb18030(reinterpret_cast<const char*>(utf8));
}

class RecordExport : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    folder_ = fs::temp_directory_path() / ("yanming-export-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::permissions(folder_, fs::perms::owner_all);
    fs::remove_all(folder_);
    ShellTest::TearDown();
  }
  shell::ExportPlace place() const { return {folder_.string(), {2024, 3, 5, 14, 7, 9}}; }
  fs::path text_file() const { return folder_ / u8"导出文本_2024年3月5日14时7分9秒.txt"; }
  fs::path csv_file() const { return folder_ / u8"导出EXCEL_2024年3月5日14时7分9秒.csv"; }

  fs::path folder_;
};

TEST_F(RecordExport, EmptyTableWritesOnlyTheHeader) {
  answers_ = {false};  // do not open the file
  EXPECT_EQ(shell::export_records_text(window(), place()), text_file().string());
  EXPECT_EQ(read_file(text_file()),
            gbk(u8"姓名|性别|民族|出生日期|住址|身份证号码|签发机关|有效期始|有效期止\r\n"));
  answers_ = {false};
  EXPECT_EQ(shell::export_records_csv(window(), place()), csv_file().string());
  EXPECT_EQ(read_file(csv_file()),
            gbk(u8"\"姓名\",\"性别\",\"民族\",\"出生日期\",\"住址\",\"身份证号码\",\"签发机关\","
                u8"\"签发日期\",\"失效日期\"\r\n"));
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[0].text, "导出文本成功，点击确认打开文件，否则请点击取消！");
  EXPECT_EQ(asked_[1].text, "导出EXCEL成功，点击确认打开文件，否则请点击取消！");
}

TEST_F(RecordExport, FrontOnlyAndCompleteRowsInBothFormats) {
  add_front(kFrontLabelled);
  add_front(kFrontLabelled);
  complete_back(kBackLabelled);
  answers_ = {false, false};
  shell::export_records_text(window(), place());
  shell::export_records_csv(window(), place());
  EXPECT_EQ(read_file(text_file()),
            gbk(u8"姓名|性别|民族|出生日期|住址|身份证号码|签发机关|有效期始|有效期止\r\n"
                u8"张三|男|汉|1990年1月1日|某省某市某路1号|110101199001011234|||\r\n"
                u8"张三|男|汉|1990年1月1日|某省某市某路1号|110101199001011234|某市公安局|"
                u8"20100101|20200101\r\n"));
  EXPECT_EQ(read_file(csv_file()),
            gbk(u8"\"姓名\",\"性别\",\"民族\",\"出生日期\",\"住址\",\"身份证号码\",\"签发机关\","
                u8"\"签发日期\",\"失效日期\"\r\n"
                u8"\"张三\",\"男\",\"汉\",\"1990年1月1日\",\"某省某市某路1号\","
                u8"\"'110101199001011234\",\"\",\"\",\"\"\r\n"
                u8"\"张三\",\"男\",\"汉\",\"1990年1月1日\",\"某省某市某路1号\","
                u8"\"'110101199001011234\",\"某市公安局\",\"20100101\",\"20200101\"\r\n"));
}

TEST_F(RecordExport, CsvDoublesQuotesSoValuesCannotShiftColumns) {
  shell::IdCardRecord record;
  record.name = "A\"B";
  record.address = "x,\"y\"";
  const std::string csv = shell::records_csv_file({record});
  EXPECT_NE(csv.find("\"A\"\"B\",\"\",\"\",\"\",\"x,\"\"y\"\"\",\"'\","), std::string::npos) << csv;
}

// While it lives, the calling thread (which runs the export) checks file
// permissions as an ordinary user: root's filesystem uid is changed, which
// drops its right to write anywhere for this thread only.
class PermissionsApplyToRoot {
 public:
  PermissionsApplyToRoot() {
    if (::geteuid() == 0) old_uid_ = static_cast<uid_t>(::setfsuid(kNobody));
  }
  ~PermissionsApplyToRoot() {
    if (old_uid_) ::setfsuid(*old_uid_);
  }
  PermissionsApplyToRoot(const PermissionsApplyToRoot&) = delete;
  PermissionsApplyToRoot& operator=(const PermissionsApplyToRoot&) = delete;
  // setfsuid reports no failure; asking with an invalid uid reads the current one.
  bool in_effect() const { return !old_uid_ || ::setfsuid(static_cast<uid_t>(-1)) == kNobody; }

 private:
  static constexpr uid_t kNobody = 65534;
  std::optional<uid_t> old_uid_;
};

TEST_F(RecordExport, ReadOnlyFolderFailsAndKeepsTheEarlierFile) {
  using ExportFunction = std::string (*)(ui::Window&, const shell::ExportPlace&);
  const struct {
    const char* what;
    ExportFunction export_to;
    fs::path file;
    const char* failure;
  } cases[] = {
      {"text", shell::export_records_text, text_file(), "导出文本失败！"},
      {"CSV", shell::export_records_csv, csv_file(), "导出EXCEL失败！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(folder_, fs::perms::owner_all);
    add_front(kFrontLabelled);
    answers_ = {false};
    ASSERT_EQ(c.export_to(window(), place()), c.file.string());
    const std::string before = read_file(c.file);
    add_front(kFrontLabelled);
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    std::string written;
    {
      const PermissionsApplyToRoot as_anyone;
      ASSERT_TRUE(as_anyone.in_effect());
      written = c.export_to(window(), place());
    }
    EXPECT_EQ(written, "");
    EXPECT_EQ(asked_.back().text, c.failure);
    EXPECT_EQ(asked_.back().buttons, ui::MessageButtons::ok);
    EXPECT_EQ(read_file(c.file), before);
    EXPECT_TRUE(shell::has_unexported_rows()) << "the new row is still in no file";
  }
  fs::permissions(folder_, fs::perms::owner_all);
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{csv_file(), text_file()}))
      << "no temporary file is left behind";
}

TEST_F(RecordExport, ExportGetsTheModeOfAnyNewFileAndLeavesTheUmask) {
  const struct {
    mode_t umask;
    unsigned expected_mode;
  } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}, {0, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    const mode_t old_umask = ::umask(c.umask);
    answers_ = {false};
    const std::string written = shell::export_records_text(window(), place());
    EXPECT_EQ(::umask(old_umask), c.umask);
    ASSERT_EQ(written, text_file().string());
    EXPECT_EQ(static_cast<unsigned>(fs::status(text_file()).permissions()), c.expected_mode);
  }
}

TEST_F(RecordExport, WriteThatRunsOutOfSpaceKeepsTheEarlierFileWhole) {
  answers_ = {false};
  shell::export_records_text(window(), place());
  const std::string before = read_file(text_file());
  for (int i = 0; i < 50; ++i) add_front(kFrontLabelled);
  // A file size limit below the new text makes the write fail part way, as a
  // full disk would.
  struct rlimit old_limit {};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = before.size() + 100;
  setrlimit(RLIMIT_FSIZE, &small);
  answers_ = {false};
  const std::string written = shell::export_records_text(window(), place());
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_EQ(written, "");
  EXPECT_EQ(asked_.back().text, "导出文本失败！");
  EXPECT_EQ(read_file(text_file()), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST_F(RecordExport, SuccessfulExportClearsTheUnexportedMark) {
  add_front(kFrontLabelled);
  EXPECT_TRUE(shell::has_unexported_rows());
  answers_ = {false};
  shell::export_records_csv(window(), place());
  EXPECT_FALSE(shell::has_unexported_rows());
}

struct DateTimeCase {
  platform::LocalDateTime now;
  const char8_t* expected;
};

TEST(DateTimeText, DropsZeroTimeComponentsFromTheRight) {
  const DateTimeCase cases[] = {
      {{2024, 3, 5, 14, 7, 9}, u8"2024年3月5日14时7分9秒"},
      {{2024, 3, 5, 14, 7, 0}, u8"2024年3月5日14时7分"},
      {{2024, 3, 5, 14, 0, 0}, u8"2024年3月5日14时"},
      {{2024, 3, 5, 0, 0, 0}, u8"2024年3月5日"},
      {{2024, 3, 5, 0, 0, 5}, u8"2024年3月5日0时0分5秒"},
      {{2024, 12, 31, 0, 30, 0}, u8"2024年12月31日0时30分"},
  };
  for (const DateTimeCase& c : cases) EXPECT_EQ(shell::date_time_text(c.now), gbk(c.expected));
}

}  // namespace
