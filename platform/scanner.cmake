# Scanners through SANE (libsane); only platform/sane/ includes its headers.
pkg_check_modules(SANE REQUIRED IMPORTED_TARGET sane-backends)
add_library(yanming_platform_scanner STATIC sane/scanner_sane.cpp)
target_link_libraries(yanming_platform_scanner PUBLIC yanming_warnings PRIVATE PkgConfig::SANE)
