# Imaging: Qt's image codecs decode and encode; giflib writes GIF, which Qt
# only reads. QtGui alone: no widgets, no display needed.
add_library(yanming_platform_imaging STATIC qt/imaging_qt.cpp qt/picture_integrity.cpp)
target_link_libraries(yanming_platform_imaging
  PUBLIC yanming_warnings
  PRIVATE Qt6::Gui Qt6::Core PkgConfig::GIF)
