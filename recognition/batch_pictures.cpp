#include "recognition/batch_pictures.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/files.h"
#include "recognition/file_intake.h"

namespace recognition {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the digit runs starting at a[i] and b[j] by value and moves past
// them: negative, zero or positive.
int compare_numbers(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
  while (i < a.size() && a[i] == '0') ++i;
  while (j < b.size() && b[j] == '0') ++j;
  const std::size_t a_start = i;
  const std::size_t b_start = j;
  while (i < a.size() && is_digit(a[i])) ++i;
  while (j < b.size() && is_digit(b[j])) ++j;
  const std::string_view a_digits = a.substr(a_start, i - a_start);
  const std::string_view b_digits = b.substr(b_start, j - b_start);
  if (a_digits.size() != b_digits.size()) return a_digits.size() < b_digits.size() ? -1 : 1;
  return a_digits.compare(b_digits);
}

int compare_naturally(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      if (const int order = compare_numbers(a, i, b, j); order != 0) return order;
      continue;
    }
    const auto ca = static_cast<unsigned char>(folded(a[i]));
    const auto cb = static_cast<unsigned char>(folded(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  const std::size_t a_left = a.size() - i;
  const std::size_t b_left = b.size() - j;
  if (a_left != b_left) return a_left < b_left ? -1 : 1;
  return 0;
}

bool is_picture_extension(const std::string& path) {
  const std::string extension = path_extension(path);
  return extension == ".jpg" || extension == ".png";
}

// Why a picture file cannot go into the batch, or nothing when it can.
std::optional<std::string> size_refusal(const std::string& path) {
  const std::optional<std::uint64_t> size = platform::file_size(path);
  if (!size) return "无法读取文件";
  if (!accepted_size(*size)) return "文件大于400KB，本软件不支持";
  return std::nullopt;
}

void add_picture(const std::string& path, BatchPictures& batch) {
  if (auto reason = size_refusal(path)) {
    batch.refused.push_back({path, *reason});
  } else {
    batch.pictures.push_back(path);
  }
}

void add_folder(const std::string& folder, BatchPictures& batch) {
  const auto files = platform::files_in_folder(folder);
  if (!files) {
    batch.refused.push_back({folder, "无法读取文件夹"});
    return;
  }
  for (const std::string& path : *files) {
    if (is_picture_extension(path)) {
      add_picture(path, batch);
    } else {
      ++batch.skipped;
    }
  }
}

bool name_less(const std::string& a, const std::string& b) {
  return natural_name_less(file_name_of(a), file_name_of(b)) ||
         (file_name_of(a) == file_name_of(b) && a < b);
}

}  // namespace

bool natural_name_less(std::string_view a, std::string_view b) {
  const int order = compare_naturally(a, b);
  return order != 0 ? order < 0 : a < b;
}

std::string file_name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_batch_drop(const std::vector<std::string>& paths) {
  return paths.size() > 1 || (paths.size() == 1 && platform::is_folder(paths.front()));
}

BatchPictures collect_batch_pictures(const std::vector<std::string>& paths) {
  BatchPictures batch;
  for (const std::string& path : paths) {
    if (platform::is_folder(path)) {
      add_folder(path, batch);
    } else if (is_picture_extension(path)) {
      add_picture(path, batch);
    } else {
      batch.refused.push_back({path, "软件不支持的文件类型"});
    }
  }
  std::sort(batch.pictures.begin(), batch.pictures.end(), name_less);
  std::sort(batch.refused.begin(), batch.refused.end(),
            [](const RefusedFile& a, const RefusedFile& b) { return name_less(a.path, b.path); });
  // A file dropped beside its own folder must not be read twice.
  batch.pictures.erase(std::unique(batch.pictures.begin(), batch.pictures.end()),
                       batch.pictures.end());
  return batch;
}

}  // namespace recognition
