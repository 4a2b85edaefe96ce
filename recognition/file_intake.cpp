#include "recognition/file_intake.h"

#include "platform/files.h"
#include "recognition/recognition_job.h"
#include "shell/control_names.h"

namespace recognition {
namespace {

// What the size query reports when it cannot tell: the file is then refused
// as too large rather than read blindly.
constexpr std::uint64_t kUnknownSize = 4294967295u;

}  // namespace

std::string path_extension(const std::string& path) {
  const std::size_t component = path.find_last_of('/');
  const std::size_t start = component == std::string::npos ? 0 : component + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < start) return {};
  return path.substr(dot);
}

void accept_dropped_file(ui::Window& main_window, const std::string& paths) {
  const std::string extension = path_extension(paths);
  if (extension != ".jpg" && extension != ".png") {
    main_window.set_text(shell::编辑框_识别结果, "软件不支持您拖入的文件类型！");
    return;
  }
  const std::uint64_t size = platform::file_size(paths).value_or(kUnknownSize);
  main_window.set_text(shell::编辑框_识别结果, std::to_string(size));
  if (size > MAX_PICTURE_FILE_BYTES) {
    main_window.set_text(shell::编辑框_识别结果, "您拖入的文件大于400KB，本软件不支持！");
    return;
  }
  main_window.set_picture(shell::图片框_图片数据, platform::read_whole_file(paths).value_or(""));
  start_recognition(main_window);
}

}  // namespace recognition
