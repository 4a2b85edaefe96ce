#pragma once

// The last start-up step: the online notice line, the advertisement link and
// the check for a newer published version.

#include <string_view>

#include "platform/ui.h"

namespace notices {

// Fetches the notice page from the program's compiled-in address and fills
// 公告 and 广告超级链接框 on MainWindow; opens UpdateWindow, without waiting
// for it, when another version is published. Blocks until the page has come
// or the connection has failed.
void show_notice_page(ui::Window& main_window);

// The same, with the page fetched from `notice_url`.
void show_notice_page_from(ui::Window& main_window, std::string_view notice_url);

}  // namespace notices
