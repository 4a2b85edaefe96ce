#pragma once

// AboutWindow: the product's name, version, logo and two links.

#include <functional>
#include <string>

#include "platform/ui.h"

namespace notices {

inline const std::string AboutWindow = "AboutWindow";

namespace about_window {
inline const std::string 图片框1 = "图片框1";
inline const std::string 标签1 = "标签1";
inline const std::string 超级链接框1 = "超级链接框1";
inline const std::string 标签2 = "标签2";
inline const std::string 超级链接框2 = "超级链接框2";
inline const std::string 按钮_设置 = "按钮_设置";
}  // namespace about_window

ui::WindowLayout about_window_layout();

// Opens AboutWindow over MainWindow and returns at once; when it is already
// open it is brought forward instead of opening a second one. The window
// lasts as long as MainWindow. Its button 设置… runs `open_settings`, and is
// hidden without one.
ui::Window& open_about_window(ui::Window& main_window, std::function<void()> open_settings = {});

}  // namespace notices
