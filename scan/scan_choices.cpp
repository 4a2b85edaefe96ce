/*
 * Keeps the scan window's four choices in the settings file under fixed keys, and turns a device's
 * option values into labels and preselected indices. Reading and writing share the key constants,
 * and the resolution is stored as decimal text and parsed back strictly. Each preferred_* function
 * first looks for the remembered value, then falls back on its own rule, and returns -1 only when
 * nothing is offered.
 */
#include "scan/scan_choices.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "platform/settings.h"

namespace scan {
namespace {

constexpr const char* kDeviceKey = "scan/device";
constexpr const char* kSourceKey = "scan/source";
constexpr const char* kResolutionKey = "scan/resolution";
constexpr const char* kModeKey = "scan/mode";

// Each char goes through unsigned char because std::tolower on a negative char, such as a byte of
// a non-ASCII mode name, is undefined.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The position of the first element that matches, so with duplicates the earliest wins; -1 when
// none does.
template <typename T, typename Equal>
int index_of(const std::vector<T>& offered, Equal equal) {
  const auto found = std::find_if(offered.begin(), offered.end(), equal);
  return found == offered.end() ? -1 : static_cast<int>(found - offered.begin());
}

}  // namespace

ScanChoices remembered_scan_choices(const std::string& path) {
  ScanChoices choices;
  if (path.empty()) return choices;
  const platform::SettingsFile file = platform::read_settings_file(path);
  // Any state other than read, including a missing file, leaves every choice at its default.
  if (file.state != platform::SettingsFile::State::read) return choices;
  // An absent key gives an empty string, so device, source and mode stay empty and the resolution
  // falls back.
  const auto value = [&file](const char* key) -> std::string {
    const auto found = file.values.find(key);
    return found == file.values.end() ? std::string() : found->second;
  };
  choices.device = value(kDeviceKey);
  choices.source = value(kSourceKey);
  choices.mode = value(kModeKey);
  const std::string resolution = value(kResolutionKey);
  int dpi = 0;
  const auto [end, error] =
      std::from_chars(resolution.data(), resolution.data() + resolution.size(), dpi);
  // The whole text must be a positive number: "300" gives 300, while "300dpi" (parsing stops at
  // 'd'), "0", "-5", an empty string or an overflowing value all keep DEFAULT_SCAN_RESOLUTION.
  if (error == std::errc() && end == resolution.data() + resolution.size() && dpi > 0)
    choices.resolution = dpi;
  return choices;
}

bool remember_scan_choices(const std::string& path, const ScanChoices& choices) {
  if (path.empty()) return false;
  platform::SettingsFile file = platform::read_settings_file(path);
  // A damaged or unreadable file is the settings window's to report; it is
  // not replaced by one that holds only the scanner.
  if (file.state != platform::SettingsFile::State::read &&
      file.state != platform::SettingsFile::State::missing) {
    return false;
  }
  file.values[kDeviceKey] = choices.device;
  file.values[kSourceKey] = choices.source;
  // Written as decimal text, the form remembered_scan_choices accepts.
  file.values[kResolutionKey] = std::to_string(choices.resolution);
  file.values[kModeKey] = choices.mode;
  return platform::write_settings_file(path, file.values);
}

std::string source_label(const platform::ScanSource& source) {
  std::string kind;
  switch (source.kind) {
    case platform::ScanSourceKind::flatbed:
      kind = "平板";
      break;
    case platform::ScanSourceKind::feeder:
      kind = "进纸器";
      break;
    case platform::ScanSourceKind::duplex_feeder:
      kind = "双面进纸器";
      break;
  }
  return kind + "（" + source.name + "）";
}

std::string mode_label(const std::string& mode) {
  const std::string name = lower(mode);
  // The comparisons use the lowered name, so "Color" and "COLOR" both match; an unknown mode comes
  // back in the device's own case.
  if (name == "color" || name == "colour") return "彩色";
  if (name == "gray" || name == "grey" || name == "grayscale") return "灰度";
  if (name == "lineart" || name == "binary" || name == "black & white") return "黑白";
  if (name == "halftone") return "半色调";
  return mode;
}

int preferred_source(const std::vector<platform::ScanSource>& offered, const std::string& wanted) {
  const int remembered =
      index_of(offered, [&wanted](const platform::ScanSource& s) { return s.name == wanted; });
  // With no match, a non-empty list gives 0 (the first) and an empty one keeps index_of's -1.
  return remembered >= 0 || offered.empty() ? remembered : 0;
}

int preferred_resolution(const std::vector<int>& offered, int wanted) {
  const int remembered = index_of(offered, [wanted](int dpi) { return dpi == wanted; });
  if (remembered >= 0 || offered.empty()) return remembered;
  // Example: offered {150, 200, 400, 600} without the wanted value has distances 150, 100, 100,
  // 300 from 300; 200 replaces 150, then 400 ties with 200 and wins as the higher, giving index 2.
  int best = 0;
  for (int i = 1; i < static_cast<int>(offered.size()); ++i) {
    const int distance = std::abs(offered[i] - DEFAULT_SCAN_RESOLUTION);
    const int best_distance = std::abs(offered[best] - DEFAULT_SCAN_RESOLUTION);
    if (distance < best_distance || (distance == best_distance && offered[i] > offered[best]))
      best = i;
  }
  return best;
}

int preferred_mode(const std::vector<std::string>& offered, const std::string& wanted) {
  const int remembered =
      index_of(offered, [&wanted](const std::string& mode) { return mode == wanted; });
  if (remembered >= 0 || offered.empty()) return remembered;
  // Any spelling that mode_label maps to the colour label counts, such as "Colour".
  const int colour =
      index_of(offered, [](const std::string& mode) { return mode_label(mode) == "彩色"; });
  return colour >= 0 ? colour : 0;
}

}  // namespace scan
