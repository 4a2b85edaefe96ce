#pragma once

#include <string>

#include "platform/ui.h"

namespace notices {

// Appends a control of the window's client area to `layout`; returns it so
// that the caller can set what differs from the defaults.
inline ui::ControlLayout& add_control(ui::WindowLayout& layout, const std::string& name,
                                      ui::ControlKind kind, int x, int y, int width, int height,
                                      const std::string& text = {}) {
  ui::ControlLayout control;
  control.name = name;
  control.kind = kind;
  control.x = x;
  control.y = y;
  control.width = width;
  control.height = height;
  control.text = text;
  layout.controls.push_back(control);
  return layout.controls.back();
}

}  // namespace notices
