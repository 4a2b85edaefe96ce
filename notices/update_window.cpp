#include "notices/update_window.h"

#include "notices/add_control.h"
#include "shell/records_table.h"

#include <memory>

namespace notices {
namespace {

// Lives until the program ends; Qt deletes the window itself with MainWindow.
std::unique_ptr<ui::Window>& the_update_window() {
  static std::unique_ptr<ui::Window> window;
  return window;
}

}  // namespace

ui::WindowLayout update_window_layout() {
  using namespace update_window;
  using ui::ControlKind;
  ui::WindowLayout layout;
  layout.name = UpdateWindow;
  layout.caption = "检查更新";
  layout.width = 350;
  layout.height = 223;
  layout.minimise_box = false;
  add_control(layout, 标签1, ControlKind::label, 35, 7, 120, 24, "当前版本：V1.0");
  add_control(layout, 标签2, ControlKind::label, 184, 7, 120, 24, "最新版本：V");
  add_control(layout, 编辑框1, ControlKind::edit_box, 8, 31, 328, 128).multiline = true;
  add_control(layout, 超级链接框1, ControlKind::hyperlink, 26, 159, 288, 32, "点击打开下载页面");
  return layout;
}

ui::Window& open_update_window(ui::Window& main_window, const NoticeInfo& info) {
  using namespace update_window;
  auto& window = the_update_window();
  window = std::make_unique<ui::Window>(update_window_layout(), main_window);
  window->set_text(标签2, "最新版本：V" + info.latest_version);
  window->set_text(编辑框1, info.update_notes);
  window->set_link_address(超级链接框1, web_link_target(info.download_address));
  // Its closing ends the program, so the clerk confirms losing unexported
  // rows as when closing MainWindow.
  window->on_close_request([] { return shell::may_discard_records(); });
  // At once, also while recognitions are running: main() does not wait for
  // them once the event loop has ended.
  window->on_destroyed([] { ui::quit(0); });
  window->show_centred();
  return *window;
}

}  // namespace notices
