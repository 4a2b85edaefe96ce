#pragma once

// UpdateWindow: announces a published version other than the program's own.
// It stands for the whole program: closing it ends the program.

#include <string>

#include "notices/notice_info.h"
#include "platform/ui.h"

namespace notices {

inline const std::string UpdateWindow = "UpdateWindow";

namespace update_window {
inline const std::string 标签1 = "标签1";
inline const std::string 标签2 = "标签2";
inline const std::string 编辑框1 = "编辑框1";
inline const std::string 超级链接框1 = "超级链接框1";
}  // namespace update_window

ui::WindowLayout update_window_layout();

// Opens UpdateWindow over MainWindow, filled from `info`, and returns at once:
// MainWindow stays usable meanwhile. The window lasts as long as MainWindow.
ui::Window& open_update_window(ui::Window& main_window, const NoticeInfo& info);

}  // namespace notices
