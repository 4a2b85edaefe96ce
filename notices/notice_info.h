#pragma once

// The notice page our publisher keeps online: plain text with six tagged
// sections. Everything outside the sections is ignored and the sections may
// stand in any order.

#include <string>
#include <string_view>

#include "yanming_version.h"

namespace notices {

// The program's own version, against which the published one is compared.
inline constexpr std::string_view PROGRAM_VERSION = YANMING_VERSION;

struct SectionTags {
  std::string_view opening;
  std::string_view closing;
};

// The version section alone opens without the word 开始; pages in the field
// are written that way.
inline constexpr SectionTags NOTICE_SECTION{"<公告开始>", "<公告结束>"};
inline constexpr SectionTags AD_TITLE_SECTION{"<广告标题开始>", "<广告标题结束>"};
inline constexpr SectionTags AD_LINK_SECTION{"<广告链接开始>", "<广告链接结束>"};
inline constexpr SectionTags LATEST_VERSION_SECTION{"<最新版本>", "<最新版本结束>"};
inline constexpr SectionTags DOWNLOAD_ADDRESS_SECTION{"<最新版本地址开始>", "<最新版本地址结束>"};
inline constexpr SectionTags UPDATE_NOTES_SECTION{"<更新说明开始>", "<更新说明结束>"};

// The sections kept for the rest of the run.
struct NoticeInfo {
  std::string ad_title;
  std::string ad_link;
  std::string latest_version;
  std::string download_address;
  std::string update_notes;
};

// Written once at start-up when the page has come, read by UpdateWindow.
extern NoticeInfo g_notice_info;

// The text strictly between the first opening tag of the page and the first
// closing tag after it, unchanged; "" when either is missing. Every section
// is searched from the beginning of the page.
std::string cut_section(std::string_view page, const SectionTags& tags);

// The five kept sections of a page.
NoticeInfo read_notice_info(std::string_view page);

// Whether the published version calls for UpdateWindow: any text but the
// program's own version, compared exactly, and not empty.
bool update_is_published(const NoticeInfo& info);

// The target a hyperlink may get from the page: web addresses only. The page
// comes over the network and the desktop's opener runs local files and
// programs too, so anything but an http or https address becomes "" (an
// address that begins with "www." is taken as http).
std::string web_link_target(std::string_view address);

}  // namespace notices
