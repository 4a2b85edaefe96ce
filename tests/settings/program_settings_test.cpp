/*
 * Tests for the settings file and the command line: loading checks each value and falls back to
 * settings::compiled_settings() as a whole, with a one-line note, when anything is wrong. Saving
 * writes owner-only files and folders and replaces the file whole. The window's memory is stored
 * in the same file as the service values. Each test works in its own TemporaryFolder. Calls that
 * must fail for lack of permission run while a PermissionsApplyToRoot object is alive, and
 * permissions are put back after that scope ends.
 */
#include "settings/program_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/settings.h"
#include "settings/window_memory.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/permissions_apply_to_root.h"

namespace {

using settings::ProgramSettings;
using settings_test::read_file;
using settings_test::TemporaryFolder;
using settings_test::write_file;
using std::filesystem::path;
using testsupport::PermissionsApplyToRoot;
namespace fs = std::filesystem;

// The four fields follow the same order as the arguments of ini(), which is why the "all four"
// case below can expect kOwn. Tests use it both as a file's expected load result and as values to
// save.
const ProgramSettings kOwn{"https://ocr.example.com", "Key123", "Secret456",
                           "https://notice.example.com/page"};

// Values go into the text exactly as given, with nothing quoted or escaped, so a case can hand
// quotes, commas or raw bytes straight to the parser.
std::string ini(const std::string& base_url, const std::string& api_key,
                const std::string& secret_key, const std::string& notice_url) {
  return "[ocr]\nbase_url=" + base_url + "\napi_key=" + api_key + "\nsecret_key=" + secret_key +
         "\n[notice]\npage_url=" + notice_url + "\n";
}

// The first case, with no file at all, must give the defaults and an empty note, so a missing file
// is not an error.
TEST(LoadSettings, FileValuesStandOverTheDefaults) {
  TemporaryFolder folder("yanming-settings");
  const path file = folder.path() / "yanming.ini";
  const ProgramSettings compiled = settings::compiled_settings();
  struct Case {
    const char* what;
    std::optional<std::string> text;  // nullopt: no file
    ProgramSettings expected;
  };
  // A file that names only base_url changes only ocr_base_url, and every other field keeps its
  // compiled value.
  ProgramSettings only_address = compiled;
  only_address.ocr_base_url = "http://10.0.0.5:8080";
  // In "trailing slashes dropped", the base URL has two slashes at its end but still loads equal
  // to kOwn, so every trailing slash is stripped, not just one.
  const Case cases[] = {
      {"no file", std::nullopt, compiled},
      {"all four",
       ini("https://ocr.example.com", "Key123", "Secret456", "https://notice.example.com/page"),
       kOwn},
      {"trailing slashes dropped",
       ini("https://ocr.example.com//", "Key123", "Secret456", "https://notice.example.com/page"),
       kOwn},
      {"only the address", "[ocr]\nbase_url=http://10.0.0.5:8080\n", only_address},
      {"unknown keys ignored", "[ocr]\nbase_url=http://10.0.0.5:8080\nproxy=x\n[other]\na=b\n",
       only_address},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's file is removed first, so "no file" really has none and no text carries
    // over from one case to the next.
    fs::remove(file);
    if (c.text) write_file(file, *c.text);
    const settings::LoadedSettings loaded = settings::load_settings(file.string());
    EXPECT_EQ(loaded.values, c.expected);
    EXPECT_EQ(loaded.note, "");
  }
}

// A file that cannot be used gives the defaults, one line saying so, and
// stays exactly as it was.
TEST(LoadSettings, UnusableFileFallsBackToTheDefaultsAndIsLeftAlone) {
  TemporaryFolder folder("yanming-settings");
  const path file = folder.path() / "yanming.ini";
  const std::string good = "https://notice.example.com/page";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"address without scheme", ini("ocr.example.com", "Key123", "Secret456", good)},
      {"ftp address", ini("ftp://ocr.example.com", "Key123", "Secret456", good)},
      {"address with a space", ini("\"http://ocr example.com\"", "Key123", "Secret456", good)},
      {"empty key", ini("https://ocr.example.com", "", "Secret456", good)},
      {"key that would end the form field", ini("https://ocr.example.com", "Key&x=1", "S", good)},
      {"an unquoted comma makes a list", ini("https://ocr.example.com", "a,b", "S", good)},
      {"a byte array", ini("https://ocr.example.com", "@ByteArray(abc)", "S", good)},
      {"bytes that are not UTF-8", ini("https://ocr.example.com", "K\xff", "S", good)},
      {"notice address not a web address", ini("https://ocr.example.com", "K", "S", "notice")},
      {"export folder not a full path",
       ini("https://ocr.example.com", "K", "S", good) + "[export]\nfolder=exports\n"},
      {"large pictures neither on nor off",
       ini("https://ocr.example.com", "K", "S", good) + "[intake]\ndownscale_large_pictures=1\n"},
  };
  // Every case must give the defaults in full, not a partial load. The note must start with the
  // damaged-file text and end with the file's path, stay on one line, and leave the file's bytes
  // untouched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file, c.text);
    const settings::LoadedSettings loaded = settings::load_settings(file.string());
    EXPECT_EQ(loaded.values, settings::compiled_settings());
    EXPECT_TRUE(loaded.note.starts_with("设置文件已损坏（")) << loaded.note;
    EXPECT_TRUE(loaded.note.ends_with("本次按默认设置运行：" + file.string())) << loaded.note;
    EXPECT_EQ(loaded.note.find_first_of("\r\n"), std::string::npos) << "one line";
    EXPECT_EQ(read_file(file), c.text);
  }
}

TEST(LoadSettings, UnreadableFileFallsBackToTheDefaults) {
  TemporaryFolder folder("yanming-settings");
  const path file = folder.path() / "yanming.ini";
  const std::string text =
      ini("https://ocr.example.com", "Key123", "Secret456", "https://notice.example.com/page");
  write_file(file, text);
  // With no permissions the read must fail. Afterwards only owner_read is given back, so the test
  // can confirm the text was not rewritten.
  fs::permissions(file, fs::perms::none);
  settings::LoadedSettings loaded;
  {
    const PermissionsApplyToRoot as_anyone;
    loaded = settings::load_settings(file.string());
  }
  EXPECT_EQ(loaded.values, settings::compiled_settings());
  EXPECT_EQ(loaded.note, "设置文件无法读取，本次按默认设置运行：" + file.string());
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(read_file(file), text);

  // A folder where the file should be.
  const path folder_instead = folder.path() / "folder.ini";
  // A folder at the file's path also gives the defaults and some note, though its wording is not
  // checked here.
  fs::create_directory(folder_instead);
  EXPECT_EQ(settings::load_settings(folder_instead.string()).values, settings::compiled_settings());
  EXPECT_NE(settings::load_settings(folder_instead.string()).note, "");
}

TEST(SaveSettings, WritesAnOwnerOnlyFileThatReadsBack) {
  TemporaryFolder folder("yanming-settings");
  // Folders that have to be made are owner-only as well.
  const path file = folder.path() / "config" / "yanming" / "yanming.ini";
  ASSERT_TRUE(settings::save_settings(file.string(), kOwn));
  EXPECT_EQ(settings::load_settings(file.string()).values, kOwn);
  // The file must end up with owner read and write only (0600), and each folder with owner_all
  // (0700).
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(file.parent_path().parent_path()).permissions(), fs::perms::owner_all);

  // A second save replaces the file whole, still owner-only, with nothing
  // left beside it.
  ProgramSettings changed = kOwn;
  changed.api_key = "Other";
  ASSERT_TRUE(settings::save_settings(file.string(), changed));
  EXPECT_EQ(settings::load_settings(file.string()).values, changed);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Exactly one entry in the folder after the second save means no temporary or backup file is
  // left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(SaveSettings, FailureKeepsTheEarlierFile) {
  TemporaryFolder folder("yanming-settings");
  const path file = folder.path() / "yanming.ini";
  ASSERT_TRUE(settings::save_settings(file.string(), kOwn));
  const std::string before = read_file(file);
  // A folder that can be read and entered but not written allows no new entry, so the save must
  // fail. The checks then expect the old bytes and no stray file.
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  ProgramSettings changed = kOwn;
  changed.api_key = "Other";
  bool saved = true;
  {
    const PermissionsApplyToRoot as_anyone;
    saved = settings::save_settings(file.string(), changed);
  }
  fs::permissions(folder.path(), fs::perms::owner_all);
  EXPECT_FALSE(saved);
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// The address is accepted both as a separate argument and after "=", and a trailing slash is
// dropped. File names pass through as given, spaces included. A missing value, an empty value, an
// address without a scheme and a misspelled option each give an error.
TEST(CommandLine, ServiceAddressFilesAndMistakes) {
  using Strings = std::vector<std::string>;
  const struct {
    Strings arguments;
    std::optional<std::string> service;
    Strings files;
    bool help;
    bool error;
  } cases[] = {
      {{}, std::nullopt, {}, false, false},
      {{"--service", "http://127.0.0.1:9000"}, "http://127.0.0.1:9000", {}, false, false},
      {{"--service=https://ocr.example.com/"}, "https://ocr.example.com", {}, false, false},
      {{"card.jpg"}, std::nullopt, {"card.jpg"}, false, false},
      {{"--service", "http://h:1", "a b.png"}, "http://h:1", {"a b.png"}, false, false},
      {{"--help"}, std::nullopt, {}, true, false},
      {{"--service"}, std::nullopt, {}, false, true},
      {{"--service", "127.0.0.1:9000"}, std::nullopt, {}, false, true},
      {{"--service="}, std::nullopt, {}, false, true},
      {{"--servic", "http://h"}, std::nullopt, {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const settings::CommandLine line = settings::read_command_line(c.arguments);
    // A non-empty error string is what marks a failed parse. In the error cases the other fields
    // are not checked.
    EXPECT_EQ(!line.error.empty(), c.error) << line.error;
    if (c.error) continue;
    EXPECT_EQ(line.service, c.service);
    EXPECT_EQ(line.files, c.files);
    EXPECT_EQ(line.help, c.help);
  }
}

// The window's memory shares the file with the service settings: each kept
// without losing the other, values the program never writes ignored, and a
// damaged file (the clerk's settings, still to be repaired) left alone.
TEST(WindowMemory, KeptBesideTheServiceSettings) {
  TemporaryFolder folder("yanming-settings");
  const path file = folder.path() / "yanming.ini";
  shell::WindowMemory memory;
  memory.precise = true;
  memory.front_side = false;
  memory.column_widths = {40, 80, 120};
  memory.x = -30;
  memory.y = 25;
  ASSERT_TRUE(settings::save_settings(file.string(), kOwn));
  // The save, remember and recall steps check that each side keeps the other. After remembering,
  // the service values still load as kOwn. After saving the defaults, the window memory still
  // reads back, negative x included.
  ASSERT_TRUE(settings::remember_window(file.string(), memory));
  EXPECT_EQ(settings::recall_window(file.string()), memory);
  EXPECT_EQ(settings::load_settings(file.string()).values, kOwn);
  ASSERT_TRUE(settings::save_settings(file.string(), settings::compiled_settings()));
  EXPECT_EQ(settings::recall_window(file.string()), memory);

  const struct {
    const char* what;
    std::string text;
  } strange[] = {
      {"words the program never writes",
       "[choices]\nmode=fast\nside=left\n[window]\ncolumn_widths=40 wide\nposition=1\n"},
      {"widths out of reach", "[window]\ncolumn_widths=40 0 80\nposition=1 2 3\n"},
  };
  // A value that does not parse, such as a width with a word in it, a zero width, or a position
  // with one or three numbers, gives a default WindowMemory as a whole.
  for (const auto& c : strange) {
    write_file(file, c.text);
    EXPECT_EQ(settings::recall_window(file.string()), shell::WindowMemory{}) << c.what;
  }

  // This is the unquoted-comma value that load_settings rejects. remember_window must refuse to
  // write it and leave the bytes as they were, and it must also refuse an empty path.
  const std::string damaged = "[ocr]\napi_key=a,b\n";
  write_file(file, damaged);
  EXPECT_FALSE(settings::remember_window(file.string(), memory));
  EXPECT_EQ(read_file(file), damaged);
  EXPECT_FALSE(settings::remember_window("", memory)) << "no settings file for this run";
}

}  // namespace
