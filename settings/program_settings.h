#pragma once

// The values a clerk may change without rebuilding the program: where the
// OCR service is, the client credentials, the notice page, where exports go
// and whether large pictures are scaled down. The values
// the program was built with are the defaults; the user's settings file
// replaces them, and `--service URL` on the command line wins for one run.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace settings {

struct ProgramSettings {
  ProgramSettings() = default;
  // The two later values are often left as they are: a constructor rather
  // than aggregate initialisation, which would have every caller name them.
  ProgramSettings(std::string ocr_base_url, std::string api_key, std::string secret_key,
                  std::string notice_url, std::string export_folder = {},
                  bool downscale_large_pictures = false)
      : ocr_base_url(std::move(ocr_base_url)),
        api_key(std::move(api_key)),
        secret_key(std::move(secret_key)),
        notice_url(std::move(notice_url)),
        export_folder(std::move(export_folder)),
        downscale_large_pictures(downscale_large_pictures) {}

  std::string ocr_base_url;
  std::string api_key;
  std::string secret_key;
  std::string notice_url;
  // Where exports go (a full path, the file system's bytes); empty: the
  // program's folder when it may write there, else the documents folder.
  std::string export_folder;
  // A dropped picture over 400,000 bytes is scaled down to fit instead of
  // being refused.
  bool downscale_large_pictures = false;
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

// Writes the values into the file and keeps every other value in it (the
// window's memory beside the service settings). A damaged or unreadable file
// is replaced by the service settings alone, which the clerk has just chosen;
// the window's memory leaves such a file as it is.
bool save_settings(const std::string& path, const ProgramSettings& values);

// `values` over what the file holds. A file that cannot be read or is damaged
// is replaced by `values` alone when `replace_unusable`, else left untouched
// (false).
bool update_settings_file(const std::string& path, const std::map<std::string, std::string>& values,
                          bool replace_unusable);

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
