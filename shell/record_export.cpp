#include "shell/record_export.h"

#include "platform/codepage.h"
#include "shell/control_names.h"
#include "shell/record_fields.h"
#include "text/marker_text.h"

namespace shell {
namespace {

// A double quote inside a value is doubled so that no value can end its
// field early and shift the columns of its row.
std::string csv_value(const std::string& value) {
  return text::replace_pairs(value, {{"\"", "\"\""}});
}

struct ExportKind {
  const char* prefix;
  const char* extension;
  const char* failure_message;
  const char* success_question;
  std::string (*file_text)(const std::vector<IdCardRecord>&);
};

const ExportKind kTextExport{"导出文本_", ".txt", "导出文本失败！",
                             "导出文本成功，点击确认打开文件，否则请点击取消！", records_text_file};
const ExportKind kCsvExport{"导出EXCEL_", ".csv", "导出EXCEL失败！",
                            "导出EXCEL成功，点击确认打开文件，否则请点击取消！", records_csv_file};

std::string export_records(ui::Window& window, const ExportPlace& place, const ExportKind& kind) {
  const std::string file_text = kind.file_text(records().records());
  // The scratch box keeps the last export's text, as it always has.
  window.set_text(导出文本编辑框, file_text);
  // The date-time text is GB18030; file names on this system are UTF-8.
  const std::string path =
      place.folder + "/" +
      platform::gb18030_to_utf8(kind.prefix + date_time_text(place.now) + kind.extension);
  if (!platform::write_file_replacing(path, file_text)) {
    ui::message_box(kind.failure_message, ui::MessageButtons::ok);
    return {};
  }
  mark_records_exported();
  if (ui::message_box(kind.success_question, ui::MessageButtons::ok_cancel)) {
    platform::open_with_default_handler(path);
  }
  return path;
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

std::string export_records_text(ui::Window& window, const ExportPlace& place) {
  return export_records(window, place, kTextExport);
}

std::string export_records_csv(ui::Window& window, const ExportPlace& place) {
  return export_records(window, place, kCsvExport);
}

}  // namespace shell
