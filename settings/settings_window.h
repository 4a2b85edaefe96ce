#pragma once

// SettingsWindow: the values of ProgramSettings, a connection test that
// fetches a token with the values as typed, and OK / Cancel. OK saves the
// file and puts the values in effect at once; Cancel changes nothing.

#include <string>

#include "platform/ui.h"

namespace settings {

inline const std::string SettingsWindow = "SettingsWindow";

namespace settings_window {
inline const std::string 标签_识别服务地址 = "标签_识别服务地址";
inline const std::string 编辑框_识别服务地址 = "编辑框_识别服务地址";
inline const std::string 标签_APIKey = "标签_APIKey";
inline const std::string 编辑框_APIKey = "编辑框_APIKey";
inline const std::string 标签_SecretKey = "标签_SecretKey";
inline const std::string 编辑框_SecretKey = "编辑框_SecretKey";
inline const std::string 标签_公告页地址 = "标签_公告页地址";
inline const std::string 编辑框_公告页地址 = "编辑框_公告页地址";
inline const std::string 标签_导出文件夹 = "标签_导出文件夹";
inline const std::string 编辑框_导出文件夹 = "编辑框_导出文件夹";
inline const std::string 按钮_选择导出文件夹 = "按钮_选择导出文件夹";
inline const std::string 选择框_大图缩小 = "选择框_大图缩小";
inline const std::string 标签_命令行地址 = "标签_命令行地址";
inline const std::string 按钮_测试连接 = "按钮_测试连接";
inline const std::string 标签_测试结果 = "标签_测试结果";
inline const std::string 按钮_确定 = "按钮_确定";
inline const std::string 按钮_取消 = "按钮_取消";
}  // namespace settings_window

ui::WindowLayout settings_window_layout();

// Opens SettingsWindow over MainWindow and returns at once; when it is
// already open it is brought forward instead. It shows the values chosen for
// this run, and says so when the command line's address wins over its own.
ui::Window& open_settings_window(ui::Window& main_window);

}  // namespace settings
