#include "shell/record_export.h"

#include <algorithm>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/settings.h"
#include "platform/workbook.h"
#include "shell/control_names.h"
#include "shell/record_checks.h"
#include "shell/record_fields.h"
#include "text/marker_text.h"

namespace shell {
namespace {

// A double quote inside a value is doubled so that no value can end its
// field early and shift the columns of its row.
std::string csv_value(const std::string& value) {
  return text::replace_pairs(value, {{"\"", "\"\""}});
}

// A column as wide as its widest text: a two-byte character takes two
// half-width cells, so byte counts measure it (the rare four-byte characters
// a little generously). Very long addresses wrap the
// width at a size that still fits a screen.
double fitting_width(const std::vector<std::string>& texts) {
  std::size_t widest = 0;
  for (const std::string& text : texts) widest = std::max(widest, text.size());
  return static_cast<double>(std::min<std::size_t>(widest, 80) + 2);
}

// What the table marks on one record, as one cell: each problem with the
// titles of the fields it concerns ("出生日期、身份证号码：…"), problems
// separated by "；". Empty for a clean record.
std::string checks_cell(const std::vector<RecordProblem>& problems) {
  std::string cell;
  for (const RecordProblem& problem : problems) {
    std::string titles;
    for (const RecordField& field : record_fields()) {
      if (std::find(problem.fields.begin(), problem.fields.end(), field.member) ==
          problem.fields.end()) {
        continue;
      }
      titles += (titles.empty() ? "" : "、") + std::string(field.csv_export_title);
    }
    cell += (cell.empty() ? "" : "；") + titles + "：" + problem.text;
  }
  return cell;
}

// The workbook stands in for the CSV file in spreadsheets: the CSV's titles,
// in the same order, and a last column 核对 with what the table marks, so
// that the checks travel with the records to whoever reads the workbook.
platform::WorkbookSheet records_sheet(const std::vector<IdCardRecord>& records) {
  platform::WorkbookSheet sheet;
  sheet.name = platform::gb18030_to_utf8("身份证信息");
  const auto problems = check_records(records, local_today());
  std::vector<std::string> check_texts = {"核对"};
  for (const auto& record_problems : problems) check_texts.push_back(checks_cell(record_problems));
  for (const RecordField& field : record_fields()) {
    std::vector<std::string> texts = {std::string(field.csv_export_title)};
    for (const IdCardRecord& record : records) texts.push_back(record.*field.member);
    sheet.columns.push_back({platform::gb18030_to_utf8(texts.front()), fitting_width(texts)});
  }
  sheet.columns.push_back(
      {platform::gb18030_to_utf8(check_texts.front()), fitting_width(check_texts)});
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::vector<std::string> row;
    for (const RecordField& field : record_fields())
      row.push_back(platform::gb18030_to_utf8(records[i].*field.member));
    row.push_back(platform::gb18030_to_utf8(check_texts[i + 1]));
    sheet.rows.push_back(std::move(row));
  }
  return sheet;
}

struct ExportKind {
  const char* prefix;
  const char* extension;
  const char* failure_message;
  const char* success_message;
  // Writes the records to the path, whole or not at all.
  bool (*write)(ui::Window& window, const std::string& path,
                const std::vector<IdCardRecord>& records);
};

// The text exports assemble their file in the scratch box, which keeps the
// last export's text until the next export.
bool write_text_export(ui::Window& window, const std::string& path,
                       const std::vector<IdCardRecord>& records) {
  const std::string file_text = records_text_file(records);
  window.set_text(导出文本编辑框, file_text);
  return platform::write_file_replacing(path, file_text);
}

bool write_csv_export(ui::Window& window, const std::string& path,
                      const std::vector<IdCardRecord>& records) {
  const std::string file_text = records_csv_file(records);
  window.set_text(导出文本编辑框, file_text);
  return platform::write_file_replacing(path, file_text);
}

bool write_xlsx_export(ui::Window&, const std::string& path,
                       const std::vector<IdCardRecord>& records) {
  return platform::write_workbook(path, records_sheet(records));
}

const ExportKind kTextExport{"导出文本_", ".txt", "导出文本失败！", "导出文本成功",
                             write_text_export};
const ExportKind kCsvExport{"导出EXCEL_", ".csv", "导出EXCEL失败！", "导出EXCEL成功",
                            write_csv_export};
const ExportKind kXlsxExport{"导出XLSX_", ".xlsx", "导出XLSX失败！", "导出XLSX成功",
                             write_xlsx_export};

std::string export_records(ui::Window& window, const ExportPlace& place, const ExportKind& kind) {
  // The date-time text is GB18030; file names on this system are UTF-8.
  const std::string path =
      place.folder + "/" +
      platform::gb18030_to_utf8(kind.prefix + date_time_text(place.now) + kind.extension);
  if (!kind.write(window, path, records().records())) {
    ui::message_box(kind.failure_message, ui::MessageButtons::ok);
    return {};
  }
  mark_records_exported();
  // The folder depends on where the program runs: the clerk is told where
  // the file went.
  const std::string question = std::string(kind.success_message) + "，文件保存在：\r\n" +
                               platform::utf8_to_gb18030(path) +
                               "\r\n点击确认打开文件，否则请点击取消！";
  if (ui::message_box(question, ui::MessageButtons::ok_cancel)) {
    platform::open_with_default_handler(path);
  }
  return path;
}

// An installed copy lives in <prefix>/bin beside <prefix>/lib/yanming: its
// folder belongs to the system, even when this user may write there.
bool is_installed_copy(const std::string& program_folder) {
  const std::filesystem::path folder(program_folder);
  std::error_code error;
  return folder.filename() == "bin" &&
         std::filesystem::is_directory(folder.parent_path() / "lib" / "yanming", error);
}

}  // namespace

std::string date_time_text(const platform::LocalDateTime& now) {
  std::string text = std::to_string(now.year) + "年" + std::to_string(now.month) + "月" +
                     std::to_string(now.day) + "日";
  const std::string hours = std::to_string(now.hour) + "时";
  const std::string minutes = std::to_string(now.minute) + "分";
  if (now.second != 0) return text + hours + minutes + std::to_string(now.second) + "秒";
  if (now.minute != 0) return text + hours + minutes;
  if (now.hour != 0) return text + hours;
  return text;
}

std::string records_text_file(const std::vector<IdCardRecord>& records) {
  std::string file;
  for (const RecordField& field : record_fields()) {
    if (!file.empty()) file += "|";
    file += field.text_export_title;
  }
  file += "\r\n";
  for (const IdCardRecord& record : records) {
    for (const RecordField& field : record_fields()) {
      if (&field != &record_fields().front()) file += "|";
      file += record.*field.member;
    }
    file += "\r\n";
  }
  return file;
}

std::string records_csv_file(const std::vector<IdCardRecord>& records) {
  std::string file;
  for (const RecordField& field : record_fields()) {
    if (!file.empty()) file += ",";
    file.append("\"").append(field.csv_export_title).append("\"");
  }
  file += "\r\n";
  for (const IdCardRecord& record : records) {
    for (const RecordField& field : record_fields()) {
      if (&field != &record_fields().front()) file += ",";
      file += "\"";
      // The apostrophe keeps spreadsheets from reading the number as a number.
      if (field.member == &IdCardRecord::id_number) file += "'";
      file.append(csv_value(record.*field.member)).append("\"");
    }
    file += "\r\n";
  }
  return file;
}

std::string export_folder() { return export_folder(platform::run_directory()); }

std::string export_folder(const std::string& program_folder) {
  if (!is_installed_copy(program_folder) && platform::folder_is_writable(program_folder)) {
    return program_folder;
  }
  const std::string documents = platform::documents_folder();
  return documents.empty() ? program_folder : documents;
}

std::string export_records_text(ui::Window& window, const ExportPlace& place) {
  return export_records(window, place, kTextExport);
}

std::string export_records_csv(ui::Window& window, const ExportPlace& place) {
  return export_records(window, place, kCsvExport);
}

std::string export_records_xlsx(ui::Window& window, const ExportPlace& place) {
  return export_records(window, place, kXlsxExport);
}

}  // namespace shell
