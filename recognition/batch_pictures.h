#pragma once

// The pictures of a batch: several dropped files, or folders read one level
// deep, each file held to the extension and size rules of a single drop, in
// the order a clerk reads a folder (scan2 before scan10).

#include <string>
#include <string_view>
#include <vector>

namespace recognition {

// Natural name order: runs of digits compare by their value, letters without
// regard to case; names equal that way fall back to their bytes.
bool natural_name_less(std::string_view a, std::string_view b);

// The last component of a path.
std::string file_name_of(const std::string& path);

struct RefusedFile {
  std::string path;
  std::string reason;  // program text
};

struct BatchPictures {
  std::vector<std::string> pictures;  // accepted paths, in natural order of their names
  std::vector<RefusedFile> refused;   // in natural order of their names
  // Files inside a dropped folder that are no .jpg or .png: a folder of scans
  // often holds other files, which are counted rather than listed.
  int skipped = 0;
};

// What a drop of these paths gives to a batch. A path that names a folder
// contributes its files (not its sub-folders); a dropped file that is no .jpg
// or .png is refused, as are pictures larger than MAX_PICTURE_FILE_BYTES and
// paths that cannot be read.
BatchPictures collect_batch_pictures(const std::vector<std::string>& paths);

// Whether a drop of these paths is a batch rather than a single picture:
// several paths, or one folder.
bool is_batch_drop(const std::vector<std::string>& paths);

}  // namespace recognition
