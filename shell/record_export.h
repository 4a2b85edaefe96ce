#pragma once

// Writing the whole records table to a pipe-separated text file or a CSV
// file, in GB18030 (GBK bytes for every GBK character) with "\r\n" after
// every line.

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/ui.h"
#include "shell/records_table.h"

namespace shell {

// "2024年3月5日14时7分9秒", dropping trailing zero time components.
std::string date_time_text(const platform::LocalDateTime& now);

std::string records_text_file(const std::vector<IdCardRecord>& records);
std::string records_csv_file(const std::vector<IdCardRecord>& records);

// Where the exports go and when they happen; the program uses its own folder
// and the local clock, tests hand in theirs.
struct ExportPlace {
  std::string folder;
  platform::LocalDateTime now;
};

// The file's full path when it was written, empty when not.
std::string export_records_text(ui::Window& window, const ExportPlace& place);
std::string export_records_csv(ui::Window& window, const ExportPlace& place);

}  // namespace shell
