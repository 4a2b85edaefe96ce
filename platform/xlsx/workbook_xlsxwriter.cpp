#include "platform/workbook.h"

#include <unistd.h>

#include <xlsxwriter.h>

#include <cstdlib>
#include <memory>

#include "platform/files.h"

namespace platform {
namespace {

// workbook_close writes the file and frees the workbook; every workbook must
// end there, also one abandoned half-way (its file is thrown away then).
struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookCloser>;

// Composes the workbook into `path`; false when any cell was refused.
bool compose_workbook(const std::string& path, const WorkbookSheet& sheet) {
  Workbook workbook(workbook_new(path.c_str()));
  if (!workbook) return false;
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), sheet.name.c_str());
  lxw_format* text = workbook_add_format(workbook.get());
  lxw_format* title = workbook_add_format(workbook.get());
  if (!worksheet || !text || !title) return false;
  // "@": cells typed in later stay text too.
  format_set_num_format(text, "@");
  format_set_num_format(title, "@");
  format_set_bold(title);
  bool written = true;
  for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
    const auto column = static_cast<lxw_col_t>(c);
    written = written &&
              worksheet_set_column(worksheet, column, column, sheet.columns[c].width, text) ==
                  LXW_NO_ERROR &&
              worksheet_write_string(worksheet, 0, column, sheet.columns[c].title.c_str(), title) ==
                  LXW_NO_ERROR;
  }
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
      written = written && worksheet_write_string(worksheet, static_cast<lxw_row_t>(r + 1),
                                                  static_cast<lxw_col_t>(c),
                                                  sheet.rows[r][c].c_str(), text) == LXW_NO_ERROR;
    }
  }
  worksheet_freeze_panes(worksheet, 1, 0);
  if (!written) return false;
  return workbook_close(workbook.release()) == LXW_NO_ERROR;
}

}  // namespace

bool write_workbook(const std::string& path, const WorkbookSheet& sheet) {
  // The library writes its zip to a file name of its own: a private scratch
  // file beside the target, whose bytes then replace the target in one step.
  std::string scratch = path + ".XXXXXX";
  const int fd = ::mkstemp(scratch.data());
  if (fd < 0) return false;
  ::close(fd);
  const bool composed = compose_workbook(scratch, sheet);
  const std::optional<std::string> bytes =
      composed ? read_whole_file(scratch) : std::optional<std::string>();
  ::unlink(scratch.c_str());
  return bytes && write_file_replacing(path, *bytes);
}

}  // namespace platform
