/*
 * Reads and writes the main window's remembered state under its own keys in the settings file.
 * recall_window accepts only values in the forms remember_window writes. remember_window passes
 * just the values that are set to update_settings_file, which keeps the file's other keys, so the
 * service settings and the window memory share one file.
 */
#include "settings/window_memory.h"

#include <charconv>
#include <sstream>

#include "platform/settings.h"
#include "settings/program_settings.h"

namespace settings {
namespace {

constexpr const char* kModeKey = "choices/mode";
constexpr const char* kSideKey = "choices/side";
constexpr const char* kColumnsKey = "window/column_widths";
constexpr const char* kPlaceKey = "window/position";

// Whole numbers separated by spaces (a comma would make QSettings read a
// list); nothing unless every piece is one within the bounds.
std::vector<int> numbers(const std::string& text, int lowest, int highest) {
  std::vector<int> values;
  std::istringstream pieces(text);
  std::string piece;
  while (pieces >> piece) {
    int value = 0;
    // A piece with anything after its digits ("12px") or outside the bounds rejects the whole
    // text: "300 x 400" gives nothing, not 300 and 400. Empty text gives an empty list.
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size() || value < lowest ||
        value > highest)
      return {};
    values.push_back(value);
  }
  return values;
}

std::string joined(const std::vector<int>& values) {
  std::string text;
  // {10, 20} becomes "10 20", the form numbers reads back.
  for (const int value : values) text += (text.empty() ? "" : " ") + std::to_string(value);
  return text;
}

}  // namespace

shell::WindowMemory recall_window(const std::string& path) {
  shell::WindowMemory memory;
  const platform::SettingsFile file = platform::read_settings_file(path);
  if (file.state != platform::SettingsFile::State::read) return memory;
  const auto value = [&file](const char* key) -> std::string {
    const auto found = file.values.find(key);
    return found == file.values.end() ? std::string() : found->second;
  };
  // Any other text leaves the choice unset rather than guessing.
  if (value(kModeKey) == "precise") memory.precise = true;
  if (value(kModeKey) == "general") memory.precise = false;
  if (value(kSideKey) == "front") memory.front_side = true;
  if (value(kSideKey) == "back") memory.front_side = false;
  // Any count of widths is taken, but one bad width drops them all.
  memory.column_widths = numbers(value(kColumnsKey), 1, 4000);
  // Far enough for any desktop of several screens; whether the place is on
  // a screen today is the window's to judge.
  const std::vector<int> place = numbers(value(kPlaceKey), -100000, 100000);
  // A place needs exactly two numbers; one or three leave x and y unset.
  if (place.size() == 2) {
    memory.x = place[0];
    memory.y = place[1];
  }
  return memory;
}

bool remember_window(const std::string& path, const shell::WindowMemory& memory) {
  // An empty path means there is no file for this run.
  if (path.empty()) return false;
  platform::SettingsValues values;
  // Unset choices are left out, so the file's earlier values for them stay.
  if (memory.precise) values[kModeKey] = *memory.precise ? "precise" : "general";
  if (memory.front_side) values[kSideKey] = *memory.front_side ? "front" : "back";
  if (!memory.column_widths.empty()) values[kColumnsKey] = joined(memory.column_widths);
  if (memory.x && memory.y) values[kPlaceKey] = joined({*memory.x, *memory.y});
  // false: an unreadable or damaged file is left as it is rather than replaced.
  return update_settings_file(path, values, false);
}

}  // namespace settings
