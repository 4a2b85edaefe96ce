#pragma once

// The four values a clerk may change without rebuilding the program: where
// the OCR service is, the client credentials, and the notice page. The values
// the program was built with are the defaults; the user's settings file
// replaces them, and `--service URL` on the command line wins for one run.

#include <optional>
#include <string>
#include <vector>

namespace settings {

struct ProgramSettings {
  std::string ocr_base_url;
  std::string api_key;
  std::string secret_key;
  std::string notice_url;
  bool operator==(const ProgramSettings&) const = default;
};

ProgramSettings compiled_settings();

// Addresses must be http(s) URLs and keys plain letters and digits, all
// printable ASCII: they go into requests as they are. The problem in words
// for the clerk (program text), or nullopt when every value can be used.
std::optional<std::string> settings_problem(const ProgramSettings& values);

// A service address the way requests use it: without trailing slashes.
std::string without_trailing_slashes(std::string url);

struct LoadedSettings {
  ProgramSettings values;
  // One line for the result box when the file could not be used and the
  // defaults stand in; empty otherwise.
  std::string note;
};

// The file's values over the defaults. A file that cannot be read, is
// malformed or holds an unusable value gives the defaults and a note; the
// file itself is left as it is.
LoadedSettings load_settings(const std::string& path);

bool save_settings(const std::string& path, const ProgramSettings& values);

struct CommandLine {
  std::optional<std::string> service;  // --service URL
  std::vector<std::string> files;      // pictures to recognise once the window is up
  bool help = false;
  bool version = false;
  std::string error;  // for the terminal; empty when the line could be used
};

// The arguments after the program's name, once the toolkit took its own.
CommandLine read_command_line(const std::vector<std::string>& arguments);

inline constexpr const char* USAGE =
    "usage: yanming [--service URL] [PICTURE...]\n"
    "       yanming --help | --version\n"
    "  --service URL  use this OCR service for the run, whatever the settings say\n"
    "  PICTURE        a .jpg or .png picture of a card to recognise at once\n"
    "  --help         print this text\n"
    "  --version      print the program's version\n";

}  // namespace settings
