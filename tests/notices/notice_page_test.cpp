/*
 * Runs the whole notice step, fetch included, against a local test server or against a port
 * nothing listens on. It then checks what MainWindow shows: the notice line, the advert link's
 * visibility, caption and address, and whether UpdateWindow opened. check() builds a fresh main
 * window for each case and first clears the shared g_notice_info, so no case sees sections read by
 * an earlier one.
 */
#include "notices/notice_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "notices/notice_addresses.h"
#include "notices/notice_info.h"
#include "notices/update_window.h"
#include "shell/control_names.h"
#include "shell/main_window_layout.h"
#include "tests/notices/notices_test_support.h"

namespace {

using notices_test::NoticeServer;
using notices_test::utf8;

// One scenario; the expected fields match, one for one, what check() reads back from the window
// afterwards.
struct NoticeCase {
  const char* what;
  std::optional<std::string> page;  // UTF-8; nullopt: nothing listens
  std::string notice;               // 公告
  bool link_shown;                  // 广告超级链接框
  std::string link_caption;
  std::string link_address;
  bool update_window;
};

// Shown on the notice line when the fetch fails or returns nothing; kNoNotice is shown instead
// when a page came but had no usable notice section.
const std::string kNoConnection = "您未能连接网络，不能使用识别功能。";
const std::string kNoNotice = "软件需要连接网络，请检查网络连接是否正常！";

// Shows the notice page of one case on a fresh MainWindow, checks what the
// clerk sees, and closes nothing: MainWindow takes UpdateWindow with it.
void check(const NoticeCase& c) {
  SCOPED_TRACE(c.what);
  // g_notice_info is global state filled by the notice step. Without this reset, a case whose page
  // lacks a section could show a value left over from the case before.
  notices::g_notice_info = {};
  std::optional<NoticeServer> server;
  // The default address uses a port reported unused, so a case with no page fails to connect
  // rather than reaching some other service.
  std::string url = "http://127.0.0.1:" + std::to_string(testsupport::unused_port()) + "/notice";
  if (c.page) {
    // The server lives in the optional local, so it stops listening when check() returns.
    server.emplace(*c.page);
    url = server->url();
  }
  ui::Window main_window(shell::main_window_layout());
  notices::show_notice_page_from(main_window, url);

  EXPECT_EQ(main_window.text(shell::公告), c.notice);
  EXPECT_EQ(main_window.visible(shell::广告超级链接框), c.link_shown);
  EXPECT_EQ(main_window.text(shell::广告超级链接框), c.link_caption);
  EXPECT_EQ(main_window.link_address(shell::广告超级链接框), c.link_address);
  // UpdateWindow is detected by looking for a shown top-level widget with that name, not through
  // any return value.
  EXPECT_EQ(notices_test::shown_window("UpdateWindow") != nullptr, c.update_window);
}

// In the table, an unreachable service and an empty answer both show the feedback link captioned
// "请点击留言". The advert title 暂无广告 hides the link even when a link section is present. A link that
// is no web address keeps its caption but gets an empty address. A version wrapped in line breaks
// opens UpdateWindow, because the comparison is byte for byte.
TEST(NoticePage, NoticeLineAdvertAndUpdateCheck) {
  const std::string feedback(notices::FEEDBACK_FORM_ADDRESS);
  const NoticeCase cases[] = {
      {"unreachable service", std::nullopt, kNoConnection, true, "请点击留言", feedback, false},
      {"empty answer", "", kNoConnection, true, "请点击留言", feedback, false},
      {"only a notice", utf8(u8"<公告开始>Hello<公告结束>"), "Hello", false, "", "", false},
      {"empty notice section", utf8(u8"<公告开始><公告结束><最新版本>1.0<最新版本结束>"), kNoNotice,
       false, "", "", false},
      {"page without sections", "<html>502 Bad Gateway</html>", kNoNotice, false, "", "", false},
      {"no advert, even with a link",
       utf8(u8"<公告开始>甲<公告结束><广告标题开始>暂无广告<广告标题结束>"
            u8"<广告链接开始>http://ad.example/<广告链接结束>"),
       "甲", false, "", "", false},
      {"advert title without a link",
       utf8(u8"<公告开始>甲<公告结束><广告标题开始>新品<广告标题结束>"), "甲", true, "新品", "",
       false},
      {"advert with a link",
       utf8(u8"<广告链接开始>http://ad.example/新品<广告链接结束>"
            u8"<广告标题开始>新品<广告标题结束><公告开始>甲<公告结束>"),
       "甲", true, "新品", "http://ad.example/新品", false},
      {"advert link that is no web address",
       utf8(u8"<广告标题开始>新品<广告标题结束><广告链接开始>file:///usr/bin/xterm<广告链接结束>"),
       kNoNotice, true, "新品", "", false},
      {"version 1.0", utf8(u8"<公告开始>甲<公告结束><最新版本>1.0<最新版本结束>"), "甲", false, "",
       "", false},
      {"version 1.1", utf8(u8"<公告开始>甲<公告结束><最新版本>1.1<最新版本结束>"), "甲", false, "",
       "", true},
      {"version 0.9", utf8(u8"<公告开始>甲<公告结束><最新版本>0.9<最新版本结束>"), "甲", false, "",
       "", true},
      {"version 1.0 on a line of its own",
       utf8(u8"<公告开始>甲<公告结束><最新版本>\r\n1.0\r\n<最新版本结束>"), "甲", false, "", "",
       true},
      {"closing tag before its opening tag", utf8(u8"<公告结束>乙<公告开始>甲"), kNoNotice, false,
       "", "", false},
      {"a closing tag on both sides", utf8(u8"<公告结束>乙<公告开始>甲<公告结束>"), "甲", false, "",
       "", false},
      {"two notice sections", utf8(u8"<公告开始>甲<公告结束><公告开始>乙<公告结束>"), "甲", false,
       "", "", false},
  };
  for (const NoticeCase& c : cases) check(c);
}

}  // namespace
