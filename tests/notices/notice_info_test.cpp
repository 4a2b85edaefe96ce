/*
 * Tests the helpers that read the notice page: cutting one tagged section out of the raw text,
 * filling NoticeInfo from the other sections, deciding from the published version whether an
 * update is due, and turning an advert or download address into a link target. Each test loops
 * over a case table and tags every failure with the case's label, so one wrong row does not hide
 * the rest.
 */
#include "notices/notice_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using notices::cut_section;
using notices::NOTICE_SECTION;

// One row of the cut table: a label for failure messages, the raw page, and the section text
// expected back, which is empty whenever no section is found.
struct CutCase {
  const char* what;
  std::string page;
  std::string notice;
};

// Together the cases fix the rule: the first opening tag starts the section and the first closing
// tag after it ends it, so an earlier stray closing tag is skipped. The text between them comes
// back byte for byte, with no trimming of spaces or line breaks.
TEST(NoticeSections, NoticeIsCutBetweenTheFirstOpeningTagAndTheNextClosingTag) {
  const CutCase cases[] = {
      {"plain", "<公告开始>今日维护<公告结束>", "今日维护"},
      {"text around is ignored", "前言<公告开始>甲<公告结束>后记", "甲"},
      {"no opening tag", "今日维护<公告结束>", ""},
      {"no closing tag", "<公告开始>今日维护", ""},
      {"empty section", "<公告开始><公告结束>", ""},
      {"closing tag before the opening one", "<公告结束><公告开始>甲", ""},
      {"a second closing tag after the opening one", "<公告结束><公告开始>甲<公告结束>", "甲"},
      {"two sections: the first", "<公告开始>甲<公告结束><公告开始>乙<公告结束>", "甲"},
      {"kept unchanged, spaces and line breaks included", "<公告开始> 甲\r\n　<公告结束>",
       " 甲\r\n　"},
      {"tags match byte for byte", "<公告开始 >甲<公告结束>", ""},
  };
  for (const CutCase& c : cases) {
    // All cases fail on this same line, so the streamed label is what tells them apart.
    EXPECT_EQ(cut_section(c.page, NOTICE_SECTION), c.notice) << c.what;
  }
}

TEST(NoticeSections, FiveKeptSectionsInAnyOrder) {
  // Reversed order; the version tag has no 开始 and must not be taken for the
  // download address's tag, which begins with the same characters.
  const std::string page =
      "<更新说明开始>修复若干问题\r\n提高识别率<更新说明结束>"
      "<最新版本地址开始>https://example.org/yanming/1.1<最新版本地址结束>"
      "<最新版本>1.1<最新版本结束>"
      "<广告链接开始>https://example.org/ad<广告链接结束>"
      "<广告标题开始>新品上市<广告标题结束>"
      "<公告开始>欢迎<公告结束>";
  // The sections come in reverse order, so each must be found by its tag and not by its position.
  const notices::NoticeInfo info = notices::read_notice_info(page);
  EXPECT_EQ(info.ad_title, "新品上市");
  EXPECT_EQ(info.ad_link, "https://example.org/ad");
  EXPECT_EQ(info.latest_version, "1.1");
  EXPECT_EQ(info.download_address, "https://example.org/yanming/1.1");
  EXPECT_EQ(info.update_notes, "修复若干问题\r\n提高识别率");

  // A page holding only the notice leaves every other field an empty string rather than failing.
  const notices::NoticeInfo nothing = notices::read_notice_info("<公告开始>欢迎<公告结束>");
  EXPECT_EQ(nothing.ad_title, "");
  EXPECT_EQ(nothing.latest_version, "");
  EXPECT_EQ(nothing.update_notes, "");
}

// Only the empty string (no version section) and an exact "1.0" ask for no update. Any other text
// counts as published, even one that looks older ("0.9") or differs only by a space, a line break,
// a "V" prefix or a trailing zero.
TEST(NoticeSections, AnyPublishedVersionButOursCallsForAnUpdate) {
  const struct {
    std::string version;
    bool update;
  } cases[] = {
      {"1.0", false}, {"", false},       {"1.1", true},  {"0.9", true},
      {" 1.0", true}, {"1.0\r\n", true}, {"V1.0", true}, {"1.00", true},
  };
  for (const auto& c : cases) {
    notices::NoticeInfo info;
    info.latest_version = c.version;
    EXPECT_EQ(notices::update_is_published(info), c.update) << '"' << c.version << '"';
  }
}

TEST(NoticeSections, LinksFromThePageOpenWebAddressesOnly) {
  const struct {
    std::string address;
    std::string target;
  } cases[] = {
      {"http://ad.example/新品", "http://ad.example/新品"},
      {"HTTPS://dl.example/1.1", "HTTPS://dl.example/1.1"},
      {"www.example.com/ad", "http://www.example.com/ad"},
      {"www.", ""},
      {"", ""},
      {"http://", ""},
      {"file:///home/clerk/.local/share/applications/x.desktop", ""},
      {"/usr/bin/xterm", ""},
      {"--help", ""},
      {" http://ad.example/", ""},
      {"javascript:alert(1)", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(notices::web_link_target(c.address), c.target) << c.address;
  }
}

}  // namespace
