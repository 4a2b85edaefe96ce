#include "notices/secondary_window.h"

namespace notices {

ui::WindowLayout secondary_window_layout(const std::string& name, const std::string& caption,
                                         int width, int height) {
  ui::WindowLayout layout;
  layout.name = name;
  layout.caption = caption;
  layout.width = width;
  layout.height = height;
  layout.minimise_box = false;
  return layout;
}

ui::Window& open_single_instance(std::unique_ptr<ui::Window>& slot, const ui::WindowLayout& layout,
                                 ui::Window& owner, const std::function<void(ui::Window&)>& fill) {
  if (slot && slot->is_visible()) {
    slot->show();
    return *slot;
  }
  slot = std::make_unique<ui::Window>(layout, owner);
  fill(*slot);
  slot->show_centred();
  return *slot;
}

}  // namespace notices
