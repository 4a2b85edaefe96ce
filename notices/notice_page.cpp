#include "notices/notice_page.h"

#include "http/notice_fetch.h"
#include "notices/notice_addresses.h"
#include "notices/notice_info.h"
#include "notices/update_window.h"
#include "shell/control_names.h"

#include <string>

namespace notices {
namespace {

// Recognition does not depend on the notice service; these lines only tell
// the clerk that the program is offline.
void show_no_connection(ui::Window& main_window) {
  main_window.set_text(shell::公告, "您未能连接网络，不能使用识别功能。");
  main_window.set_visible(shell::广告超级链接框, true);
  main_window.set_text(shell::广告超级链接框, "请点击留言");
  main_window.set_link_address(shell::广告超级链接框, std::string(FEEDBACK_FORM_ADDRESS));
}

void show_notice_line(ui::Window& main_window, std::string_view page) {
  main_window.set_text(shell::公告, cut_section(page, NOTICE_SECTION));
  if (main_window.text(shell::公告).empty()) {
    main_window.set_text(shell::公告, "软件需要连接网络，请检查网络连接是否正常！");
  }
}

void show_advert(ui::Window& main_window, const NoticeInfo& info) {
  if (info.ad_title.empty() || info.ad_title == "暂无广告") return;
  main_window.set_visible(shell::广告超级链接框, true);
  main_window.set_text(shell::广告超级链接框, info.ad_title);
  main_window.set_link_address(shell::广告超级链接框, web_link_target(info.ad_link));
}

}  // namespace

std::string fetch_notice_page() { return http::fetch_notice_page(notice_page_address()); }

void show_notice_page(ui::Window& main_window, const std::string& page) {
  if (page.empty()) {
    show_no_connection(main_window);
    return;
  }
  show_notice_line(main_window, page);
  g_notice_info = read_notice_info(page);
  show_advert(main_window, g_notice_info);
  if (update_is_published(g_notice_info)) open_update_window(main_window, g_notice_info);
}

void show_notice_page_from(ui::Window& main_window, std::string_view notice_url) {
  show_notice_page(main_window, http::fetch_notice_page(notice_url));
}

}  // namespace notices
