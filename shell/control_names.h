#pragma once

// The names of MainWindow's controls and menu items, as the layout table
// gives them. They are GB18030 text like every other literal of the program.

#include <string>

namespace shell {

inline const std::string MainWindow = "MainWindow";
inline const std::string 图片框_图片数据 = "图片框_图片数据";
inline const std::string 标签_快捷键 = "标签_快捷键";
inline const std::string 编辑框_识别结果 = "编辑框_识别结果";
inline const std::string 分组框1 = "分组框1";
inline const std::string 国徽单选框 = "国徽单选框";
inline const std::string 个人头像单选框 = "个人头像单选框";
inline const std::string 分组框2 = "分组框2";
inline const std::string 普通识别单选框 = "普通识别单选框";
inline const std::string 高精识别单选框 = "高精识别单选框";
inline const std::string 手工修改按钮 = "手工修改按钮";
inline const std::string 按钮_截图 = "按钮_截图";
inline const std::string 关于软件 = "关于软件";
inline const std::string 超级列表框1 = "超级列表框1";
inline const std::string 公告 = "公告";
inline const std::string 广告超级链接框 = "广告超级链接框";
inline const std::string 导出文本编辑框 = "导出文本编辑框";
// Under the records table: how many records the checks point at.
inline const std::string 标签_待核对 = "标签_待核对";

// The hidden menu 编辑, shown as a pop-up over the records table.
inline const std::string 编辑选中项 = "编辑选中项";
inline const std::string 删除选中项 = "删除选中项";
inline const std::string 导出到文本 = "导出到文本";
inline const std::string 导出EXCEL = "导出EXCEL";
inline const std::string 批量识别 = "批量识别…";
inline const std::string 停止批量识别 = "停止批量识别";
inline const std::string 导出XLSX = "导出XLSX";
inline const std::string 设置 = "设置…";
inline const std::string 清空表格 = "清空表格";
inline const std::string 核对 = "核对…";
inline const std::string 从扫描仪扫描 = "从扫描仪扫描…";
// The key combination that does what 从扫描仪扫描… does.
inline const std::string SCAN_SHORTCUT = "Ctrl+Shift+S";

}  // namespace shell
