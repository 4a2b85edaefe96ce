/*
 * Tests exporting the record table to text, CSV and XLSX files, and choosing the folder an export
 * goes to. The fixture gives each test an empty folder named after the process id, along with a
 * fixed time, so the three file names are known in advance. Expected text is written in UTF-8 and
 * converted to GBK bytes, while workbooks are read back through an external openpyxl script that
 * prints JSON. The failure tests use a read-only folder and a file-size limit to show that an
 * earlier file survives a failed export and that no temporary file is left behind.
 */
#include "shell/record_export.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "platform/codepage.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/permissions_apply_to_root.h"

namespace {

namespace fs = std::filesystem;
using shell_test::kBackLabelled;
using shell_test::kFrontLabelled;

// Reads the whole file as raw bytes. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Export expectations are written in UTF-8 here and compared as GBK bytes.
std::string gbk(const char8_t* utf8) {
  // The char8_t literal is reinterpreted as char bytes before it is converted to GBK.
  return platform::utf8_to_gb18030(reinterpret_cast<const char*>(utf8));
}

class RecordExport : public shell_test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The process id keeps test processes that run at the same time apart, and remove_all clears
    // anything an earlier run left behind.
    folder_ = fs::temp_directory_path() / ("yanming-export-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Some tests leave the folder read-only, so write access is restored first to let remove_all
    // delete what it holds.
    fs::permissions(folder_, fs::perms::owner_all);
    fs::remove_all(folder_);
    ShellTest::TearDown();
  }
  // The folder and the fixed time that the three file names below spell out.
  shell::ExportPlace place() const { return {folder_.string(), {2024, 3, 5, 14, 7, 9}}; }
  fs::path text_file() const { return folder_ / u8"导出文本_2024年3月5日14时7分9秒.txt"; }
  fs::path csv_file() const { return folder_ / u8"导出EXCEL_2024年3月5日14时7分9秒.csv"; }
  fs::path xlsx_file() const { return folder_ / u8"导出XLSX_2024年3月5日14时7分9秒.xlsx"; }

  fs::path folder_;
};

TEST_F(RecordExport, EmptyTableWritesOnlyTheHeader) {
  answers_ = {false};  // do not open the file
  // A successful export returns the full path of the file it wrote.
  EXPECT_EQ(shell::export_records_text(window(), place()), text_file().string());
  EXPECT_EQ(read_file(text_file()),
            gbk(u8"姓名|性别|民族|出生日期|住址|身份证号码|签发机关|有效期始|有效期止\r\n"));
  answers_ = {false};
  EXPECT_EQ(shell::export_records_csv(window(), place()), csv_file().string());
  EXPECT_EQ(read_file(csv_file()),
            gbk(u8"\"姓名\",\"性别\",\"民族\",\"出生日期\",\"住址\",\"身份证号码\",\"签发机关\","
                u8"\"签发日期\",\"失效日期\"\r\n"));
  // The question names the whole path: the folder depends on where the
  // program runs.
  ASSERT_EQ(asked_.size(), 2u);
  // The path is converted to GBK because the messages are held in GBK.
  EXPECT_EQ(asked_[0].text, "导出文本成功，文件保存在：\r\n" +
                                platform::utf8_to_gb18030(text_file().string()) +
                                "\r\n点击确认打开文件，否则请点击取消！");
  EXPECT_EQ(asked_[1].text, "导出EXCEL成功，文件保存在：\r\n" +
                                platform::utf8_to_gb18030(csv_file().string()) +
                                "\r\n点击确认打开文件，否则请点击取消！");
}

TEST_F(RecordExport, FrontOnlyAndCompleteRowsInBothFormats) {
  add_front(kFrontLabelled);
  add_front(kFrontLabelled);
  // The back side completes the second row, so the first row stays front-only.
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
  // The quotes inside values are doubled and a comma inside quotes stays in its cell. The empty
  // number still gets its apostrophe, shown as "'".
  EXPECT_NE(csv.find("\"A\"\"B\",\"\",\"\",\"\",\"x,\"\"y\"\"\",\"'\","), std::string::npos) << csv;
}

using testsupport::PermissionsApplyToRoot;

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
      {"XLSX", shell::export_records_xlsx, xlsx_file(), "导出XLSX失败！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Write access is restored first because the previous case left the folder read-only.
    fs::permissions(folder_, fs::perms::owner_all);
    add_front(kFrontLabelled);
    answers_ = {false};
    // A first export that succeeds provides the earlier file that must survive.
    ASSERT_EQ(c.export_to(window(), place()), c.file.string());
    const std::string before = read_file(c.file);
    // The extra row means a write that succeeded would have changed the file.
    add_front(kFrontLabelled);
    // Read and execute without write lets the files be read but nothing be created in the folder.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    std::string written;
    {
      // The export runs inside the guard's scope, which in_effect() confirms, and the guard ends
      // before write access is given back.
      const PermissionsApplyToRoot as_anyone;
      ASSERT_TRUE(as_anyone.in_effect());
      written = c.export_to(window(), place());
    }
    EXPECT_EQ(written, "");
    EXPECT_EQ(asked_.back().text, c.failure);
    EXPECT_EQ(asked_.back().buttons, ui::MessageButtons::ok);
    EXPECT_EQ(read_file(c.file), before);
    // A failed export leaves the new row marked as not yet exported.
    EXPECT_TRUE(shell::has_unexported_rows()) << "the new row is still in no file";
  }
  fs::permissions(folder_, fs::perms::owner_all);
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder_)) left.push_back(entry.path());
  // Sorting removes any dependence on directory order, and the expected list is given in that
  // sorted order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<fs::path>{csv_file(), xlsx_file(), text_file()}))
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
    // umask returns the mask it replaces, so getting c.umask back shows the export left the mask
    // as the test set it.
    EXPECT_EQ(::umask(old_umask), c.umask);
    ASSERT_EQ(written, text_file().string());
    EXPECT_EQ(static_cast<unsigned>(fs::status(text_file()).permissions()), c.expected_mode);
  }
}

TEST_F(RecordExport, WriteThatRunsOutOfSpaceKeepsTheEarlierFileWhole) {
  answers_ = {false};
  shell::export_records_text(window(), place());
  const std::string before = read_file(text_file());
  // Fifty rows make the new text far larger than the earlier file plus the 100-byte allowance.
  for (int i = 0; i < 50; ++i) add_front(kFrontLabelled);
  // A file size limit below the new text makes the write fail part way, as a
  // full disk would.
  struct rlimit old_limit {};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // With SIGXFSZ ignored, going past the limit makes the write fail with an error instead of
  // ending the test process.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = before.size() + 100;
  // The earlier file fits under this limit but the new text does not.
  setrlimit(RLIMIT_FSIZE, &small);
  answers_ = {false};
  const std::string written = shell::export_records_text(window(), place());
  // The limit is restored before any expectation runs, so a failure cannot leave it in place.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_EQ(written, "");
  EXPECT_EQ(asked_.back().text, "导出文本失败！");
  EXPECT_EQ(read_file(text_file()), before);
  // Exactly one entry remains: the earlier file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

// What a spreadsheet program sees of a workbook, read by openpyxl.
nlohmann::json read_workbook(const fs::path& file) {
  // The interpreter and the reader script come from build-time macros. Single quotes keep a path
  // with spaces as one argument.
  const std::string command =
      std::string(YANMING_PYTHON) + " " + YANMING_WORKBOOK_READER + " '" + file.string() + "'";
  // The deleter closes the pipe with pclose once the output has been read.
  std::unique_ptr<FILE, int (*)(FILE*)> reader(::popen(command.c_str(), "r"), ::pclose);
  std::string output;
  std::array<char, 4096> buffer{};
  // Reads chunks until fread returns 0 at the end of the output.
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), reader.get()))
    output.append(buffer.data(), n);
  // Parsing without exceptions turns invalid output into a discarded value, which the test checks
  // for.
  return nlohmann::json::parse(output, nullptr, false);
}

// The workbook's JSON is UTF-8, while the literals here are GBK.
std::string utf8(const std::string& gbk_text) { return platform::gb18030_to_utf8(gbk_text); }

TEST_F(RecordExport, WorkbookHoldsEveryValueAsTextUnderABoldFrozenTitleRow) {
  add_front(kFrontLabelled);
  complete_back(kBackLabelled);
  add_front(kFrontLabelled);
  // Values a spreadsheet would otherwise read as a formula or numbers, and a
  // long one.
  const shell::RecordId tricky = add_front(kFrontLabelled);
  const std::vector<std::string> tricky_values = {
      "=SUM(A1:A2)",        "男", "汉",    "19900101", std::string(60, 'x'),
      "00012345678901234X", "+1", "1.5E3", "0.10"};
  // The first field is left empty and the nine values follow in column order. FieldSelection::all
  // replaces every one of them.
  const shell::IdCardRecord tricky_record{"",
                                          tricky_values[0],
                                          tricky_values[1],
                                          tricky_values[2],
                                          tricky_values[3],
                                          tricky_values[4],
                                          tricky_values[5],
                                          tricky_values[6],
                                          tricky_values[7],
                                          tricky_values[8]};
  ASSERT_TRUE(
      shell::correct_record_row(window(), tricky, tricky_record, shell::FieldSelection::all));
  // Name characters that GBK lacks.
  const shell::RecordId rare = add_front(kFrontLabelled);
  // These characters lie outside GBK, and the workbook must keep them intact.
  const shell::IdCardRecord rare_record{"",          "王䶮", "女", "汉", "2001年9月27日",
                                        "𠮷野路1号", "X1",   "",   "",   ""};
  ASSERT_TRUE(shell::correct_record_row(window(), rare, rare_record, shell::FieldSelection::all));
  answers_ = {false};
  ASSERT_EQ(shell::export_records_xlsx(window(), place()), xlsx_file().string());
  const nlohmann::json book = read_workbook(xlsx_file());
  ASSERT_FALSE(book.is_discarded()) << "openpyxl could not read the workbook";
  EXPECT_EQ(book["sheets"].size(), 1u);
  // Freezing at A2 keeps the title row in view.
  EXPECT_EQ(book["freeze"], "A2");

  std::vector<std::vector<std::string>> expected = {
      {"姓名", "性别", "民族", "出生日期", "住址", "身份证号码", "签发机关", "签发日期", "失效日期",
       "核对"},
      {"张三", "男", "汉", "1990年1月1日", "某省某市某路1号", "110101199001011234", "某市公安局",
       "20100101", "20200101",
       "身份证号码：身份证号码校验位不符，按前17位应为7；失效日期：证件已过期；"
       "身份证号码：身份证号码与序号2的记录重复"},
      {"张三", "男", "汉", "1990年1月1日", "某省某市某路1号", "110101199001011234", "", "", "",
       "身份证号码：身份证号码校验位不符，按前17位应为7；身份证号码：身份证号码与序号1的记录重复"},
      tricky_values,
      {"王䶮", "女", "汉", "2001年9月27日", "𠮷野路1号", "X1", "", "", "",
       "身份证号码：身份证号码应为18位：17位数字，末位为数字或X"},
  };
  // The last column carries what the table marks, each problem with the
  // fields it concerns, so the checks reach whoever opens the workbook.
  expected[3].push_back(
      "身份证号码：身份证号码校验位不符，按前17位应为6；身份证号码：身份证号码中的出生日期不是有效"
      "日期；性别、身份证号码：性别与身份证号码不符；签发日期：签发日期不是有效日期；失效日期：失效"
      "日期不是有效日期，也不是长期");
  // The expectations are converted to UTF-8 so they can be compared with the JSON.
  for (auto& row : expected)
    for (auto& cell : row) cell = utf8(cell);
  const nlohmann::json& rows = book["rows"];
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 10u);
    for (std::size_t c = 0; c < expected[r].size(); ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      const nlohmann::json& cell = rows[r][c];
      // An empty cell may have no value at all, so null counts as empty.
      const std::string value = cell["value"].is_null() ? "" : cell["value"].get<std::string>();
      EXPECT_EQ(value, expected[r][c]);
      if (!value.empty()) {
        // Every value is stored as a string, so a formula, a number or a number with leading zeros
        // keeps its exact text.
        EXPECT_EQ(cell["type"], "s") << "a text cell";
      }
      // The text format "@" is set on every cell, including the empty ones.
      EXPECT_EQ(cell["format"], "@");
      EXPECT_EQ(cell["bold"], r == 0);
    }
  }
  // Every column at least as wide as its widest text: one unit per byte of
  // program text, so a Chinese character takes two.
  const std::vector<std::size_t> widest = {11, 4, 4, 12, 60, 18, 10, 8, 8, 80};
  ASSERT_EQ(book["widths"].size(), widest.size());
  for (std::size_t c = 0; c < widest.size(); ++c)
    EXPECT_GE(book["widths"][c].get<double>(), static_cast<double>(widest[c])) << c;
}

// Fields the recogniser doubted reach the workbook's last column as every
// other mark does, one by one; the text and CSV exports keep their columns.
TEST_F(RecordExport, WorkbookNamesEachDoubtfulFieldTheOtherExportsDoNot) {
  shell::IdCardRecord clean = fields_of(kFrontLabelled);
  clean.id_number = "110101199001011237";
  // A probability of 0.99 is high enough that the name is not marked.
  clean.lowest_probability.name = 0.99;
  shell::add_record_row(window(), clean);
  shell::IdCardRecord doubtful = clean;
  doubtful.id_number = "110101199001011253";
  doubtful.lowest_probability.name = 0.0;  // ink it could not read
  doubtful.lowest_probability.address = 0.6;
  shell::add_record_row(window(), doubtful);

  answers_ = {false};
  ASSERT_EQ(shell::export_records_xlsx(window(), place()), xlsx_file().string());
  const nlohmann::json rows = read_workbook(xlsx_file())["rows"];
  ASSERT_EQ(rows.size(), 3u);
  // The clean row's check cell may come back empty or without any value.
  EXPECT_TRUE(rows[1][9]["value"].is_null() || rows[1][9]["value"] == "");
  EXPECT_EQ(rows[2][9]["value"],
            utf8("姓名：识别把握不大，请对照原图核对。；住址：识别把握不大，请对照原图核对。"));

  answers_ = {false};
  ASSERT_FALSE(shell::export_records_csv(window(), place()).empty());
  const std::string csv = read_file(csv_file());
  // The CSV has no check column: three lines with eight commas each, since none of the values
  // contains a comma.
  EXPECT_EQ(csv.find("核对"), std::string::npos);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), ','), 3 * 8);
}

// The program's folder unless it belongs to the system (an installed copy)
// or may not be written; then the clerk's documents folder, made if needed.
TEST_F(RecordExport, ExportFolderIsTheProgramsOwnOnlyWhenItIsTheClerks) {
  // HOME and XDG_CONFIG_HOME are pointed into the test folder so that Documents gets created
  // there. Both are restored at the end.
  const fs::path home = folder_ / "home";
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_config_text = saved_config ? saved_config : "";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  const fs::path portable = folder_ / "portable";
  // A bin folder with a lib folder beside it under one prefix stands for an installed copy.
  const fs::path installed = folder_ / "prefix" / "bin";
  fs::create_directories(portable);
  fs::create_directories(installed);
  fs::create_directories(folder_ / "prefix" / "lib" / "yanming");
  const fs::path documents = home / "Documents";

  EXPECT_EQ(shell::export_folder(portable.string()), portable.string());
  // A writable program folder is used as it is, and Documents is not created.
  EXPECT_FALSE(fs::exists(documents));
  EXPECT_EQ(shell::export_folder(installed.string()), documents.string());
  // The installed copy falls back to Documents, which the call creates.
  EXPECT_TRUE(fs::is_directory(documents));
  // Once the portable folder cannot be written, it also falls back to Documents.
  fs::permissions(portable, fs::perms::owner_read | fs::perms::owner_exec);
  {
    const PermissionsApplyToRoot as_anyone;
    EXPECT_EQ(shell::export_folder(portable.string()), documents.string());
  }
  setenv("HOME", saved_home.c_str(), 1);
  if (saved_config) {
    setenv("XDG_CONFIG_HOME", saved_config_text.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST_F(RecordExport, SuccessfulExportClearsTheUnexportedMark) {
  add_front(kFrontLabelled);
  EXPECT_TRUE(shell::has_unexported_rows());
  answers_ = {false};
  shell::export_records_csv(window(), place());
  // A successful CSV export clears the mark.
  EXPECT_FALSE(shell::has_unexported_rows());
}

struct DateTimeCase {
  platform::LocalDateTime now;
  const char8_t* expected;
};

TEST(DateTimeText, DropsZeroTimeComponentsFromTheRight) {
  // Zero parts are dropped from the right until a nonzero one appears. A zero to the left of a
  // nonzero part stays, as 0时0分5秒 shows.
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
