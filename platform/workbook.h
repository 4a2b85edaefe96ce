#pragma once

// A spreadsheet workbook (.xlsx) of one sheet: a bold title row that stays in
// view while scrolling, and rows of text cells. Text is UTF-8, so every
// character survives; every cell is a text cell, so that identity numbers and
// dates are never read as numbers.

#include <string>
#include <vector>

namespace platform {

struct WorkbookColumn {
  std::string title;
  double width = 10;  // in characters of the default font
};

struct WorkbookSheet {
  std::string name;
  std::vector<WorkbookColumn> columns;
  std::vector<std::vector<std::string>> rows;  // as many cells as columns
};

// Writes the workbook to `path`, whole or not at all, like
// write_file_replacing.
bool write_workbook(const std::string& path, const WorkbookSheet& sheet);

}  // namespace platform
