# The screen for a capture: Qt's own grab on X11, the desktop portal over
# D-Bus on Wayland.
find_package(Qt6 REQUIRED COMPONENTS DBus)
set(CMAKE_AUTOMOC ON)
add_library(yanming_platform_screen STATIC qt/screen_source_qt.cpp qt/screen_portal_qt.cpp)
target_link_libraries(yanming_platform_screen
  PUBLIC yanming_warnings yanming_platform_ui
  PRIVATE Qt6::DBus Qt6::Gui Qt6::Core)
set(CMAKE_AUTOMOC OFF)
