#include "notices/notice_info.h"

#include "text/marker_text.h"

#include <algorithm>
#include <cctype>

namespace notices {

NoticeInfo g_notice_info;

std::string cut_section(std::string_view page, const SectionTags& tags) {
  // Case-sensitive: a tag is matched byte for byte.
  return text::text_between(page, tags.opening, tags.closing, 1, false);
}

NoticeInfo read_notice_info(std::string_view page) {
  NoticeInfo info;
  info.ad_title = cut_section(page, AD_TITLE_SECTION);
  info.ad_link = cut_section(page, AD_LINK_SECTION);
  info.latest_version = cut_section(page, LATEST_VERSION_SECTION);
  info.download_address = cut_section(page, DOWNLOAD_ADDRESS_SECTION);
  info.update_notes = cut_section(page, UPDATE_NOTES_SECTION);
  return info;
}

bool update_is_published(const NoticeInfo& info) {
  return !info.latest_version.empty() && info.latest_version != PROGRAM_VERSION;
}

std::string web_link_target(std::string_view address) {
  auto begins_with = [address](std::string_view scheme) {
    return address.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), address.begin(), [](char lower, char c) {
             return std::tolower(static_cast<unsigned char>(c)) == lower;
           });
  };
  if (begins_with("http://") || begins_with("https://")) return std::string(address);
  // Publishers write "www.…" as the desktop's browser takes it.
  if (begins_with("www.")) return "http://" + std::string(address);
  return {};
}

}  // namespace notices
