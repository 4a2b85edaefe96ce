#pragma once

// The last start-up step: the online notice line, the advertisement link and
// the check for a newer published version.

#include <string>
#include <string_view>

#include "platform/ui.h"

namespace notices {

// The notice page from the address in use (settings or the compiled-in one), as text; "" when
// none came. Touches no window, so it may run on any thread.
std::string fetch_notice_page();

// Fills 公告 and 广告超级链接框 on MainWindow from the page (the no-connection
// lines for ""); opens UpdateWindow, without waiting for it, when another
// version is published. On the UI thread.
void show_notice_page(ui::Window& main_window, const std::string& page);

// Both, on the calling thread, with the page fetched from `notice_url`.
void show_notice_page_from(ui::Window& main_window, std::string_view notice_url);

}  // namespace notices
