#include "notices/about_window.h"

#include "notices/logo.h"
#include "notices/secondary_window.h"
#include "notices/notice_addresses.h"
#include "notices/notice_info.h"

#include <memory>
#include <string>

namespace notices {
namespace {

std::unique_ptr<ui::Window>& the_about_window() {
  static std::unique_ptr<ui::Window> window;
  return window;
}

}  // namespace

ui::WindowLayout about_window_layout() {
  using namespace about_window;
  using ui::ControlKind;
  ui::WindowLayout layout = secondary_window_layout(AboutWindow, "关于 雁鸣证读", 353, 144);
  ui::add_control(layout, 图片框1, ControlKind::picture_box, 8, 9, 80, 80);
  ui::add_control(layout, 标签1, ControlKind::label, 124, 8, 176, 49,
                  "　 雁鸣证读\n"
                  "          身份证文字识别\n"
                  "          版本 V" +
                      std::string(PROGRAM_VERSION));
  ui::add_control(layout, 超级链接框1, ControlKind::hyperlink, 112, 61, 88, 16, "雁鸣社区");
  ui::add_control(layout, 标签2, ControlKind::label, 199, 61, 38, 16, " 首发");
  ui::add_control(layout, 超级链接框2, ControlKind::hyperlink, 237, 61, 88, 16, "点击留言反馈");
  ui::add_control(layout, 按钮_设置, ControlKind::push_button, 237, 83, 88, 24, "设置…");
  return layout;
}

ui::Window& open_about_window(ui::Window& main_window, std::function<void()> open_settings) {
  using namespace about_window;
  return open_single_instance(
      the_about_window(), about_window_layout(), main_window, [&open_settings](ui::Window& window) {
        window.set_picture(图片框1, std::string(logo_jpeg()));
        window.set_link_address(超级链接框1, std::string(FORUM_ADDRESS));
        window.set_link_address(超级链接框2, std::string(FEEDBACK_FORM_ADDRESS));
        window.set_visible(按钮_设置, static_cast<bool>(open_settings));
        if (open_settings) window.on_clicked(按钮_设置, std::move(open_settings));
      });
}

}  // namespace notices
