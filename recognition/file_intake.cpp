#include "recognition/file_intake.h"

#include <atomic>

#include "platform/files.h"
#include "recognition/batch_pictures.h"
#include "recognition/batch_recognition.h"
#include "recognition/recognition_job.h"
#include "shell/result_box.h"

namespace recognition {
namespace {

// What the size query reports when it cannot tell: the file is then refused
// as too large rather than read blindly.
constexpr std::uint64_t kUnknownSize = 4294967295u;

// Beyond any photo a phone or scanner makes of a card; a file larger than
// this is not read into memory to be scaled down.
constexpr std::uint64_t kLargestToScaleDown = 64u * 1024 * 1024;

std::atomic<bool> g_downscale_large_pictures{false};

}  // namespace

void downscale_large_pictures(bool on) { g_downscale_large_pictures = on; }

bool accepted_size(std::uint64_t size) {
  return size <= MAX_PICTURE_FILE_BYTES ||
         (g_downscale_large_pictures && size <= kLargestToScaleDown);
}

std::string path_extension(const std::string& path) {
  const std::size_t component = path.find_last_of('/');
  const std::size_t start = component == std::string::npos ? 0 : component + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < start) return {};
  return path.substr(dot);
}

void accept_dropped_file(ui::Window& main_window, const std::string& path) {
  const std::string extension = path_extension(path);
  if (extension != ".jpg" && extension != ".png") {
    shell::show_message(main_window, "软件不支持您拖入的文件类型！");
    return;
  }
  const std::uint64_t size = platform::file_size(path).value_or(kUnknownSize);
  shell::show_message(main_window, std::to_string(size));
  if (!accepted_size(size)) {
    shell::show_message(main_window, "您拖入的文件大于400KB，本软件不支持！");
    return;
  }
  start_recognition(main_window, platform::read_whole_file(path).value_or(""),
                    size > MAX_PICTURE_FILE_BYTES);
}

void accept_dropped_files(ui::Window& main_window, const std::vector<std::string>& paths) {
  if (is_batch_drop(paths)) {
    start_batch_recognition(main_window, paths);
  } else if (!paths.empty()) {
    accept_dropped_file(main_window, paths.front());
  }
}

void paste_from_clipboard(ui::Window& main_window) {
  const ui::ClipboardContent content = ui::clipboard_content();
  if (!content.file_paths.empty()) {
    accept_dropped_files(main_window, content.file_paths);
  } else if (!content.picture.empty()) {
    start_recognition(main_window, content.picture);
  } else {
    shell::show_message(main_window, "剪贴板中没有图片。");
  }
}

}  // namespace recognition
