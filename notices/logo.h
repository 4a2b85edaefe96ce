#pragma once

// The product's logo, an 80 x 80 JPEG picture built into the program from
// notices/logo.jpg.

#include <string_view>

namespace notices {

std::string_view logo_jpeg();

}  // namespace notices
