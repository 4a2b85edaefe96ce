/*
 * Tests UpdateWindow and AboutWindow as real Qt widgets: their texts, parent and modality, where
 * their controls stand, the links that hand an address to the desktop opener, and the question
 * asked on close when unexported record rows would be lost. The fixture answers every message box
 * and choice box through hooks and keeps each question in `asked`. It marks records exported
 * before and after each test, because that flag is shared. FakeOpener puts a scripted xdg-open
 * first on PATH, so a test can read back the address a click handed over.
 */
#include "notices/about_window.h"
#include "notices/update_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "notices/logo.h"
#include "notices/notice_addresses.h"
#include "http/notice_fetch.h"
#include "notices/notice_page.h"
#include "platform/files.h"
#include "shell/control_names.h"
#include "shell/main_window.h"
#include "shell/main_window_layout.h"
#include "shell/records_table.h"
#include "tests/notices/notices_test_support.h"

namespace {

namespace fs = std::filesystem;
using notices_test::NoticeServer;
using notices_test::shown_window;
using notices_test::utf8;

// The close question of a table that is not kept on disk (no store here).
const std::string kQuestion =
    "表格中有 1 条记录还没有导出，而且无法保存到磁盘，退出后将全部丢失。\r\n"
    "导出：先导出为EXCEL文件，再退出。\r\n"
    "丢弃：不导出，直接退出。";

// A page announcing version 1.1, with a download address and two lines of notes joined by \r\n;
// the UpdateWindow test expects those notes shown with \n alone.
const std::string kPage11 = utf8(
    u8"<公告开始>甲<公告结束><最新版本>1.1<最新版本结束>"
    u8"<最新版本地址开始>http://dl.example/雁鸣1.1<最新版本地址结束>"
    u8"<更新说明开始>修复若干问题\r\n提高识别率<更新说明结束>");

// The tests compare this pointer with the Qt parent of the child windows, so the native handle has
// to be the window's top-level QWidget.
QWidget* top(const ui::Window& window) { return static_cast<QWidget*>(window.native_handle()); }

// Searches every descendant of the window by object name and returns nullptr when none matches.
// The char8_t name is reinterpreted as plain bytes because QString::fromUtf8 takes char.
QWidget* find(QWidget* window, const char8_t* name) {
  return window->findChild<QWidget*>(QString::fromUtf8(reinterpret_cast<const char*>(name)));
}

// Converts to a UTF-8 std::string so Qt texts can be compared with the utf8() literals.
std::string qt_text(const QString& text) { return text.toUtf8().toStdString(); }

// Stands in for the desktop's opener: an xdg-open first on PATH that writes
// down the address it was handed. Without `installed` PATH holds no opener.
// How the desktop's opener behaves: missing, quick, or staying until the
// browser it started ends (as some openers do).
enum class Opener { none, quick, blocking };

class FakeOpener {
 public:
  explicit FakeOpener(Opener kind) {
    const bool installed = kind != Opener::none;
    // The process id keeps parallel test processes apart, and the folder is wiped first so that an
    // "opened" file from an earlier run cannot satisfy opened().
    folder_ = fs::temp_directory_path() / ("yanming-opener-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    if (installed) {
      // The script writes the address to a temporary file and then renames it, so opened() never
      // reads a half-written address. For the blocking kind it then execs sleep, so the opener
      // process keeps running after it has reported.
      std::ofstream(folder_ / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\"\n"
                                             "mv \"$0.tmp\" \"$(dirname \"$0\")/opened\"\n"
                                          << (kind == Opener::blocking ? "exec sleep 20\n" : "");
      // owner_all includes the execute bit; without it the script could not be run from PATH.
      fs::permissions(folder_ / "xdg-open", fs::perms::owner_all);
    }
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    // sh, printf and mv stay reachable for the script itself.
    const std::string path = folder_.string() + (installed ? ":/usr/bin:/bin" : "");
    // With Opener::none, PATH holds only the empty folder, so no xdg-open can be found anywhere.
    setenv("PATH", path.c_str(), 1);
  }
  // Puts back the PATH saved by the constructor and deletes the folder, together with the script
  // and any "opened" file.
  ~FakeOpener() {
    setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(folder_);
  }

  // The address the opener was handed (UTF-8), once it has run.
  std::optional<std::string> opened() const {
    // Polls for up to 10 seconds in 20 ms steps and processes events between reads, so the click's
    // handlers can run. Returns nullopt if no address arrived in that time.
    for (int waited = 0; waited < 10'000; waited += 20) {
      if (auto bytes = platform::read_whole_file((folder_ / "opened").string())) return bytes;
      ui::wait_processing_events(20);
    }
    return std::nullopt;
  }

 private:
  fs::path folder_;
  std::string saved_path_;
};

// A click on the link's caption, as the clerk gives it.
void click_link(QWidget* link) {
  ASSERT_NE(link, nullptr);
  // The click lands 6 pixels from the left edge at half the height, not at the widget's centre.
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(6, link->height() / 2));
}

// Message boxes are answered by the test and remembered.
class NoticeWindows : public testing::Test {
 protected:
  void SetUp() override {
    // Both answerers capture `this`, which is why TearDown resets them to nullptr before the
    // fixture goes away.
    ui::set_message_box_answerer([this](const std::string& text, ui::MessageButtons) {
      asked.push_back(text);
      return answer;
    });
    // The close question: `answer` discards the unexported rows, else the
    // question is closed unanswered.
    ui::set_choice_box_answerer(
        [this](const std::string& text, const std::vector<std::string>& choices) {
          asked.push_back(text);
          // -1 stands for a question closed without a choice. It is also returned when no 丢弃
          // choice is offered.
          if (!answer) return -1;
          const auto discard = std::find(choices.begin(), choices.end(), "丢弃");
          return discard == choices.end() ? -1 : static_cast<int>(discard - choices.begin());
        });
    // Clears any unexported state left by an earlier test, so that only rows added here count.
    shell::mark_records_exported();
  }
  void TearDown() override {
    ui::set_message_box_answerer(nullptr);
    ui::set_choice_box_answerer(nullptr);
    shell::mark_records_exported();
  }

  // Every question text, in the order it was asked.
  std::vector<std::string> asked;
  // What both hooks answer: true accepts or discards, false closes the question.
  bool answer = false;
};

TEST_F(NoticeWindows, UpdateWindowShowsVersionNotesAndOpensTheDownloadPage) {
  NoticeServer server(kPage11);
  ui::Window main_window(shell::main_window_layout());
  notices::show_notice_page_from(main_window, server.url());

  QWidget* update = shown_window("UpdateWindow");
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(qt_text(update->windowTitle()), utf8(u8"检查更新"));
  // Non-modal, so MainWindow keeps taking input while UpdateWindow is open.
  EXPECT_EQ(update->windowModality(), Qt::NonModal);
  // Owned by MainWindow: the window manager keeps it above MainWindow, which
  // is shown after it at start-up.
  EXPECT_EQ(update->parentWidget(), top(main_window));
  EXPECT_EQ(qt_text(static_cast<QLabel*>(find(update, u8"标签1"))->text()),
            utf8(u8"当前版本：V1.0"));
  EXPECT_EQ(qt_text(static_cast<QLabel*>(find(update, u8"标签2"))->text()),
            utf8(u8"最新版本：V1.1"));
  auto* notes = qobject_cast<QPlainTextEdit*>(find(update, u8"编辑框1"));
  ASSERT_NE(notes, nullptr);
  // The page's \r\n line breaks arrive in the text edit as \n.
  EXPECT_EQ(qt_text(notes->toPlainText()), utf8(u8"修复若干问题\n提高识别率"));

  FakeOpener opener(Opener::quick);
  click_link(find(update, u8"超级链接框1"));
  // The download address reaches the opener unchanged, non-ASCII path included.
  EXPECT_EQ(opener.opened(), utf8(u8"http://dl.example/雁鸣1.1"));
}

// With only a version set, the notes and the link address stay empty, but the link still shows its
// fixed caption.
TEST_F(NoticeWindows, EmptySectionsLeaveTheNotesAndTheDownloadAddressEmpty) {
  ui::Window main_window(shell::main_window_layout());
  notices::NoticeInfo info;
  info.latest_version = "1.1";
  ui::Window& update = notices::open_update_window(main_window, info);
  EXPECT_EQ(update.text(notices::update_window::编辑框1), "");
  EXPECT_EQ(update.link_address(notices::update_window::超级链接框1), "");
  EXPECT_EQ(update.text(notices::update_window::超级链接框1), "点击打开下载页面");
}

TEST_F(NoticeWindows, AdvertLinkOpensItsAddressAndNothingHangsWithoutAnOpener) {
  NoticeServer server(
      utf8(u8"<广告标题开始>新品<广告标题结束>"
           u8"<广告链接开始>http://ad.example/新品<广告链接结束>"));
  ui::Window main_window(shell::main_window_layout());
  main_window.show_centred();
  notices::show_notice_page_from(main_window, server.url());
  QWidget* advert = find(top(main_window), u8"广告超级链接框");
  {
    FakeOpener opener(Opener::quick);
    click_link(advert);
    EXPECT_EQ(opener.opened(), utf8(u8"http://ad.example/新品"));
  }
  // Neither a missing opener nor one that never exits may hold up the click. The loop bounds the
  // click at 10 seconds and then checks that MainWindow still takes text. For the blocking kind,
  // opened() shows the opener really started.
  for (const Opener kind : {Opener::none, Opener::blocking}) {
    FakeOpener opener(kind);
    const auto clicked = std::chrono::steady_clock::now();
    click_link(advert);
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(10))
        << "the click waited for the opener";
    if (kind == Opener::blocking) {
      EXPECT_TRUE(opener.opened());
    }
    main_window.set_text(shell::编辑框_识别结果, "仍可使用");
    EXPECT_EQ(main_window.text(shell::编辑框_识别结果), "仍可使用");
  }
}

TEST_F(NoticeWindows, MainWindowStaysUsableWhileUpdateAndAboutWindowsAreOpen) {
  NoticeServer server(kPage11);
  shell::MainWindowActions actions;
  actions.notice_page.fetch = [url = server.url()] { return http::fetch_notice_page(url); };
  actions.notice_page.show = notices::show_notice_page;
  actions.open_about = [](ui::Window& main) { notices::open_about_window(main); };
  shell::MainWindowController controller(std::move(actions));
  controller.start();
  ui::Window& main_window = controller.window();
  // The page is fetched off the UI thread; UpdateWindow follows once it came.
  for (int i = 0; i < 500 && shown_window("UpdateWindow") == nullptr; ++i) {
    ui::wait_processing_events(10);
  }
  ASSERT_NE(shown_window("UpdateWindow"), nullptr);

  QTest::mouseClick(find(top(main_window), u8"关于软件"), Qt::LeftButton);
  ASSERT_NE(shown_window("AboutWindow"), nullptr);
  // No active modal widget and an enabled main window: neither open window blocks MainWindow.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(top(main_window)->isEnabled());

  // The clerk goes on working in MainWindow with both windows open.
  QTest::mouseClick(find(top(main_window), u8"国徽单选框"), Qt::LeftButton);
  EXPECT_TRUE(main_window.checked(shell::国徽单选框));
  EXPECT_FALSE(main_window.checked(shell::个人头像单选框));
  QWidget* result = find(top(main_window), u8"编辑框_识别结果");
  QTest::keyClicks(result, "abc");
  EXPECT_EQ(main_window.text(shell::编辑框_识别结果), "abc");
  EXPECT_TRUE(main_window.is_visible());
  EXPECT_NE(shown_window("UpdateWindow"), nullptr);
  EXPECT_NE(shown_window("AboutWindow"), nullptr);
}

TEST_F(NoticeWindows, ClosingUpdateWindowWithUnexportedRowsAsksAndCancelKeepsEverything) {
  ui::Window main_window(shell::main_window_layout());
  shell::set_up_records_table(main_window);
  shell::add_record_row(main_window, shell::IdCardRecord{});
  main_window.show_centred();
  notices::NoticeInfo info;
  info.latest_version = "1.1";
  ui::Window& update = notices::open_update_window(main_window, info);

  // With answer false, the choice box returns -1, so the close is refused and UpdateWindow,
  // MainWindow and the row all remain.
  answer = false;
  update.close();
  // The close request is handled through the event loop, so events are processed before anything
  // is checked.
  ui::wait_processing_events(50);
  EXPECT_EQ(asked, std::vector<std::string>{kQuestion});
  EXPECT_TRUE(update.is_visible());
  EXPECT_TRUE(main_window.is_visible());
  EXPECT_EQ(main_window.row_count(shell::超级列表框1), 1);
}

// UpdateWindow's close request asks the shell (see the test above); closing it
// for real would end the test program, so the question is asked directly here.
TEST_F(NoticeWindows, TheProgramMayEndUnlessUnexportedRowsWouldBeLost) {
  // Only a table that still holds an unexported row makes the code ask. Among the cases that ask,
  // only the one where the question is closed (answer false) keeps the program running. An empty
  // table, an exported table, or the only unexported row deleted all allow the end without a
  // question.
  const struct {
    const char* what;
    int rows;
    bool exported;
    int deleted;  // rows deleted from the end afterwards
    bool answer;
    bool asks;
    bool may_end;
  } cases[] = {
      {"empty table", 0, false, 0, false, false, true},
      {"all rows exported", 2, true, 0, false, false, true},
      {"the only unexported row deleted", 1, false, 1, false, false, true},
      {"unexported rows, discarded", 1, false, 0, true, true, true},
      {"unexported rows, question closed", 1, false, 0, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui::Window main_window(shell::main_window_layout());
    shell::set_up_records_table(main_window);
    for (int i = 0; i < c.rows; ++i) shell::add_record_row(main_window, shell::IdCardRecord{});
    if (c.exported) shell::mark_records_exported();
    for (int i = 0; i < c.deleted; ++i)
      shell::delete_record_row(main_window, *shell::records().id_at(shell::records().size() - 1));
    asked.clear();
    answer = c.answer;
    // may_discard_records takes no window: it reads the shared records state and asks through the
    // choice box hook.
    EXPECT_EQ(shell::may_discard_records(), c.may_end);
    EXPECT_EQ(asked.size(), c.asks ? 1u : 0u);
  }
}

TEST_F(NoticeWindows, AboutWindowShowsLogoAndLinksAndOpensOnce) {
  ui::Window main_window(shell::main_window_layout());
  main_window.show_centred();
  using namespace notices::about_window;
  ui::Window& about = notices::open_about_window(main_window);

  QWidget* window = shown_window("AboutWindow");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(qt_text(window->windowTitle()), utf8(u8"关于 雁鸣证读"));
  EXPECT_EQ(window->parentWidget(), top(main_window));
  const std::string logo = about.picture(图片框1);
  // The picture holds exactly the bytes of logo_jpeg(), and they must decode as an 80×80 JPEG.
  EXPECT_EQ(logo, std::string(notices::logo_jpeg()));
  const QImage image = QImage::fromData(QByteArray::fromStdString(logo), "JPG");
  EXPECT_EQ(image.size(), QSize(80, 80));
  EXPECT_TRUE(about.text(标签1).starts_with("　 雁鸣证读\n")) << about.text(标签1);
  EXPECT_EQ(about.text(标签2), " 首发");
  EXPECT_EQ(about.link_address(超级链接框1), notices::FORUM_ADDRESS);
  EXPECT_EQ(about.text(超级链接框2), "点击留言反馈");
  EXPECT_EQ(about.link_address(超级链接框2), notices::FEEDBACK_FORM_ADDRESS);

  // A second click brings the open window forward instead of adding one.
  EXPECT_EQ(&notices::open_about_window(main_window), &about);
  EXPECT_EQ(notices_test::shown_window_count("AboutWindow"), 1);

  // Closing it leaves the program running.
  about.close();
  ui::wait_processing_events(50);
  EXPECT_FALSE(about.is_visible());
  EXPECT_TRUE(main_window.is_visible());
  // After closing, opening again yields a visible window.
  EXPECT_TRUE(notices::open_about_window(main_window).is_visible());
}

TEST_F(NoticeWindows, ControlsOfBothWindowsStandWhereTheirLayoutsPutThem) {
  NoticeServer server(kPage11);
  ui::Window main_window(shell::main_window_layout());
  notices::show_notice_page_from(main_window, server.url());
  notices::open_about_window(main_window);
  const struct {
    const char* window;
    const char8_t* control;
    QRect geometry;
  } cases[] = {
      {"UpdateWindow", u8"标签1", {35, 7, 120, 24}},
      {"UpdateWindow", u8"标签2", {184, 7, 120, 24}},
      {"UpdateWindow", u8"编辑框1", {8, 31, 328, 128}},
      {"UpdateWindow", u8"超级链接框1", {26, 159, 288, 32}},
      {"AboutWindow", u8"图片框1", {8, 9, 80, 80}},
      {"AboutWindow", u8"标签1", {124, 8, 176, 49}},
      {"AboutWindow", u8"超级链接框1", {112, 61, 88, 16}},
      {"AboutWindow", u8"标签2", {199, 61, 38, 16}},
      {"AboutWindow", u8"超级链接框2", {237, 61, 88, 16}},
  };
  for (const auto& c : cases) {
    // The label names the window and the control, because several controls share a name across the
    // two windows.
    SCOPED_TRACE(std::string(c.window) + " " + reinterpret_cast<const char*>(c.control));
    QWidget* window = shown_window(c.window);
    ASSERT_NE(window, nullptr);
    QWidget* control = find(window, c.control);
    ASSERT_NE(control, nullptr);
    // Where the layout puts it; a control may grow to hold its text in a
    // taller font, never shrink.
    EXPECT_EQ(control->pos(), c.geometry.topLeft());
    EXPECT_GE(control->width(), c.geometry.width());
    EXPECT_GE(control->height(), c.geometry.height());
    // Height may grow by at most 4 pixels for a taller font, while width has only a lower bound.
    EXPECT_LE(control->height(), c.geometry.height() + 4);
  }
}

}  // namespace
