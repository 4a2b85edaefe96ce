#pragma once

// The user's own files outside the program's folder: the settings file (an
// ini file under the user's configuration folder) and the documents folder.
// Settings values are UTF-8 text; paths are the file system's own bytes.

#include <map>
#include <string>

namespace platform {

using SettingsValues = std::map<std::string, std::string>;  // "section/name" -> value

struct SettingsFile {
  enum class State {
    missing,     // no file: nothing was ever saved
    read,        // every value is plain text
    unreadable,  // there but not a file this process may read
    damaged,     // malformed, or holding a value that is not plain text
  };
  State state = State::missing;
  SettingsValues values;
};

// $XDG_CONFIG_HOME/yanming/yanming.ini (~/.config/yanming/yanming.ini).
std::string user_settings_path();

SettingsFile read_settings_file(const std::string& path);

// Writes exactly `values` to `path`, whole or not at all: the file is
// composed beside the target, readable by its owner only (it holds a secret),
// and renamed over it. A folder that has to be made is made owner-only too.
// A failed write leaves an earlier file untouched.
bool write_settings_file(const std::string& path, const SettingsValues& values);

// The user's documents folder ($XDG_DOCUMENTS_DIR, usually ~/Documents),
// made when it does not exist yet; empty when there is none to be had.
std::string documents_folder();

}  // namespace platform
