#pragma once

// What AboutWindow and UpdateWindow have in common: a small fixed window over
// MainWindow, without a minimise box, of which one is open at a time.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui.h"

namespace notices {

ui::WindowLayout secondary_window_layout(const std::string& name, const std::string& caption,
                                         int width, int height);

// The window kept in `slot`: brought forward when it is on screen already;
// otherwise built afresh from `layout` over `owner`, handed to `fill` and
// shown centred. Returns at once, leaving MainWindow usable.
ui::Window& open_single_instance(std::unique_ptr<ui::Window>& slot, const ui::WindowLayout& layout,
                                 ui::Window& owner, const std::function<void(ui::Window&)>& fill);

}  // namespace notices
