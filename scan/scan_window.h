#pragma once

// ScanWindow: the scanners SANE finds (the last one used preselected), the
// source, resolution and colour mode each offers, 扫描 and 取消. The devices
// are looked for off the UI thread, since a network scanner may take seconds
// to answer. While a scan runs the window shows its progress and 取消 stops
// it; the window closes once the pages are handed to recognition.

#include <string>

#include "platform/ui.h"

namespace scan {

inline const std::string ScanWindow = "ScanWindow";

namespace scan_window {
inline const std::string 标签_扫描仪 = "标签_扫描仪";
inline const std::string 组合框_扫描仪 = "组合框_扫描仪";
inline const std::string 标签_来源 = "标签_来源";
inline const std::string 组合框_来源 = "组合框_来源";
inline const std::string 标签_分辨率 = "标签_分辨率";
inline const std::string 组合框_分辨率 = "组合框_分辨率";
inline const std::string 标签_颜色模式 = "标签_颜色模式";
inline const std::string 组合框_颜色模式 = "组合框_颜色模式";
inline const std::string 标签_扫描状态 = "标签_扫描状态";
inline const std::string 按钮_扫描 = "按钮_扫描";
inline const std::string 按钮_取消 = "按钮_取消";
}  // namespace scan_window

ui::WindowLayout scan_window_layout();

// Opens ScanWindow over MainWindow and returns at once; when it is open
// already it is brought forward. `settings_path` is the settings file that
// remembers the choices (empty: nothing is remembered).
ui::Window& open_scan_window(ui::Window& main_window, const std::string& settings_path);

}  // namespace scan
