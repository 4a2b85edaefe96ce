/*
 * Lays out MainWindow at 1003 by 590, resizable and minimisable. The picture, the result box, two
 * groups of radio buttons and three buttons run down the left. The records table fills the rest,
 * and the notice, the to-check line and the link are anchored to the bottom edge.
 */
#include "shell/main_window_layout.h"

#include "shell/control_names.h"

namespace shell {

ui::WindowLayout main_window_layout() {
  using ui::ControlKind;
  ui::WindowLayout layout;
  layout.name = MainWindow;
  layout.caption = "雁鸣证读";
  layout.width = 1003;
  layout.height = 590;
  layout.minimise_box = true;
  layout.close_on_escape = true;
  layout.drag_background_moves = true;
  layout.resizable = true;

  ui::add_control(layout, 图片框_图片数据, ControlKind::picture_box, 9, 8, 328, 224);
  // Lies outside the visible part of the picture box; only its F3 text matters.
  ui::add_child_control(layout, 图片框_图片数据, 标签_快捷键, ControlKind::label, 360, -112, 72, 32,
                        "快捷截图 F3")
      .visible = false;
  auto& result = ui::add_control(layout, 编辑框_识别结果, ControlKind::edit_box, 8, 240, 328, 168);
  result.multiline = true;
  ui::add_control(layout, 分组框1, ControlKind::group_box, 8, 416, 144, 48, "选面");
  ui::add_child_control(layout, 分组框1, 国徽单选框, ControlKind::radio_button, 8, 16, 64, 24,
                        "国徽面");
  // The front side and ordinary recognition start checked; show_as_remembered in the controller
  // may replace both choices.
  ui::add_child_control(layout, 分组框1, 个人头像单选框, ControlKind::radio_button, 72, 16, 64, 24,
                        "头像面")
      .checked = true;
  ui::add_control(layout, 分组框2, ControlKind::group_box, 168, 416, 160, 48, "识别度");
  ui::add_child_control(layout, 分组框2, 普通识别单选框, ControlKind::radio_button, 8, 16, 72, 24,
                        "普通识别")
      .checked = true;
  ui::add_child_control(layout, 分组框2, 高精识别单选框, ControlKind::radio_button, 80, 16, 72, 24,
                        "高精识别");
  // The correction button starts disabled, unlike the other two.
  ui::add_control(layout, 手工修改按钮, ControlKind::push_button, 16, 472, 96, 24, "修改数据")
      .disabled = true;
  ui::add_control(layout, 按钮_截图, ControlKind::push_button, 122, 472, 96, 24, "截图识别");
  ui::add_control(layout, 关于软件, ControlKind::push_button, 232, 472, 96, 24, "关于软件");
  // A larger window gives its room to the table; the lines under the table
  // stay under it, at the window's bottom edge.
  auto& table = ui::add_control(layout, 超级列表框1, ControlKind::list_view, 352, 8, 640, 504);
  table.anchoring = ui::Anchoring::fill;
  table.several_rows = true;
  // Table cells open for editing on F2, and several rows can be selected at once.
  table.editing = ui::CellEditing::on_f2;
  ui::add_control(layout, 公告, ControlKind::label, 8, 512, 856, 24).anchoring =
      ui::Anchoring::bottom_left;
  // The one free strip under the table, below the notice line.
  auto& to_check = ui::add_control(layout, 标签_待核对, ControlKind::label, 352, 536, 640, 20);
  // The to-check line starts hidden, as the link does.
  to_check.visible = false;
  to_check.anchoring = ui::Anchoring::bottom_left;
  auto& link = ui::add_control(layout, 广告超级链接框, ControlKind::hyperlink, 880, 512, 112, 24);
  link.visible = false;
  link.anchoring = ui::Anchoring::bottom_left;
  // A small, hidden, multiline box placed among the left column's controls; its text is never
  // shown to the clerk.
  auto& scratch = ui::add_control(layout, 导出文本编辑框, ControlKind::edit_box, 304, 464, 32, 32);
  scratch.visible = false;
  scratch.multiline = true;
  return layout;
}

}  // namespace shell
