#pragma once

// What the clerk chose in the scan window, remembered in the settings file
// for next time, and how a device's own option values are shown.

#include <string>
#include <vector>

#include "platform/scanner.h"

namespace scan {

inline constexpr int DEFAULT_SCAN_RESOLUTION = 300;

struct ScanChoices {
  std::string device;
  std::string source;  // the device's own value
  int resolution = DEFAULT_SCAN_RESOLUTION;
  std::string mode;  // the device's own value
  bool operator==(const ScanChoices&) const = default;
};

// From the settings file `path`; the defaults where it has none.
ScanChoices remembered_scan_choices(const std::string& path);

// Writes the choices into the settings file, keeping its other values.
bool remember_scan_choices(const std::string& path, const ScanChoices& choices);

// "平板（Flatbed）", "双面进纸器（ADF Duplex）": the kind in the clerk's words,
// the device's name for it beside, since a device may offer two of a kind.
std::string source_label(const platform::ScanSource& source);

// "彩色" for Color, "灰度" for Gray, "黑白" for Lineart; other modes as the
// device names them.
std::string mode_label(const std::string& mode);

// Which offered value to preselect: the remembered one when the device
// offers it, else the usual one, else the first. -1 when nothing is offered.
int preferred_source(const std::vector<platform::ScanSource>& offered, const std::string& wanted);
// The remembered resolution, else the one nearest to 300 dpi (the higher of
// two equally near: an ID card's small print wants the detail).
int preferred_resolution(const std::vector<int>& offered, int wanted);
// The remembered mode, else colour (the cards' photos and red emblem read
// best in it), else the first.
int preferred_mode(const std::vector<std::string>& offered, const std::string& wanted);

}  // namespace scan
