#include "notices/update_window.h"

#include "notices/secondary_window.h"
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
  ui::WindowLayout layout = secondary_window_layout(UpdateWindow, "检查更新", 350, 223);
  ui::add_control(layout, 标签1, ControlKind::label, 35, 7, 120, 24,
                  "当前版本：V" + std::string(PROGRAM_VERSION));
  ui::add_control(layout, 标签2, ControlKind::label, 184, 7, 120, 24, "最新版本：V");
  ui::add_control(layout, 编辑框1, ControlKind::edit_box, 8, 31, 328, 128).multiline = true;
  ui::add_control(layout, 超级链接框1, ControlKind::hyperlink, 26, 159, 288, 32,
                  "点击打开下载页面");
  return layout;
}

ui::Window& open_update_window(ui::Window& main_window, const NoticeInfo& info) {
  using namespace update_window;
  return open_single_instance(
      the_update_window(), update_window_layout(), main_window, [&info](ui::Window& window) {
        window.set_text(标签2, "最新版本：V" + info.latest_version);
        window.set_text(编辑框1, info.update_notes);
        window.set_link_address(超级链接框1, web_link_target(info.download_address));
        // Its closing ends the program, so the clerk confirms losing
        // unexported rows as when closing MainWindow.
        window.on_close_request([] { return shell::may_discard_records(); });
        // At once, also while recognitions are running: main() does not wait
        // for them once the event loop has ended.
        window.on_destroyed([] { ui::quit(0); });
      });
}

}  // namespace notices
