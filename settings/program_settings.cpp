/*
 * Checks, reads, writes and parses the program's service settings. load_settings starts from
 * compiled_settings, lays the file's four values over them and keeps the result only when
 * settings_problem finds nothing. save_settings merges the same four keys into whatever the file
 * already holds. read_command_line turns the arguments into a CommandLine and checks a --service
 * address with the same web-address rule. Service addresses pass through without_trailing_slashes
 * before they are checked, whether they come from the file or the command line.
 */
#include "settings/program_settings.h"

#include "notices/notice_addresses.h"
#include "platform/codepage.h"
#include "platform/settings.h"
#include "recognition/ocr_service.h"

namespace settings {
namespace {

// Keys of the four values in the settings file. load_settings and save_settings use the same
// names, so renaming one would leave existing files' values unread.
constexpr const char* kBaseUrlKey = "ocr/base_url";
constexpr const char* kApiKeyKey = "ocr/api_key";
constexpr const char* kSecretKeyKey = "ocr/secret_key";
constexpr const char* kNoticeUrlKey = "notice/page_url";

bool is_web_address(const std::string& url) {
  std::string rest;
  if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/' || rest.front() == ':') return false;
  // The whole address is scanned, scheme included. A space, a control character or any byte
  // outside printable ASCII refuses it; a Chinese character's bytes fail one test or the other
  // whether char is signed or not.
  for (const char c : url) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

// Keys go into the token request's form body unencoded: "&", "=", "+" or
// "%" would change what the service reads.
bool is_plain_key(const std::string& key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '~' || c == '-';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

// export_folder and downscale_large_pictures take the constructor's defaults, empty and false.
ProgramSettings compiled_settings() {
  const recognition::OcrServiceAccess service = recognition::compiled_ocr_service();
  return {service.base_url, service.api_key, service.secret_key,
          std::string(notices::NOTICE_PAGE_ADDRESS)};
}

// Checks run in field order and only the first problem is returned, so a clerk who fixes one value
// may meet the next one on the following try.
std::optional<std::string> settings_problem(const ProgramSettings& values) {
  if (!is_web_address(values.ocr_base_url))
    return "识别服务地址须以 http:// 或 https:// 开头，不含空格和中文字符。";
  if (!is_plain_key(values.api_key)) return "API Key 不能为空，只能由字母、数字和 . _ ~ - 组成。";
  if (!is_plain_key(values.secret_key))
    return "Secret Key 不能为空，只能由字母、数字和 . _ ~ - 组成。";
  if (!is_web_address(values.notice_url))
    return "公告页地址须以 http:// 或 https:// 开头，不含空格和中文字符。";
  return std::nullopt;
}

std::string without_trailing_slashes(std::string url) {
  while (url.ends_with('/')) url.pop_back();
  return url;
}

LoadedSettings load_settings(const std::string& path) {
  LoadedSettings loaded{compiled_settings(), {}};
  const platform::SettingsFile file = platform::read_settings_file(path);
  // A missing file is the usual first run: defaults, with no note.
  if (file.state == platform::SettingsFile::State::missing) return loaded;
  // Converted only for the note, which is program text.
  const std::string shown_path = platform::utf8_to_gb18030(path);
  if (file.state == platform::SettingsFile::State::unreadable) {
    loaded.note = "设置文件无法读取，本次按默认设置运行：" + shown_path;
    return loaded;
  }
  if (file.state == platform::SettingsFile::State::damaged) {
    loaded.note = "设置文件已损坏（内容无法识别），本次按默认设置运行：" + shown_path;
    return loaded;
  }
  // Keys absent from the file keep their defaults. One unusable value discards all the file's
  // values, not just that one.
  ProgramSettings values = loaded.values;
  auto take = [&file](const char* key, std::string& value) {
    if (const auto found = file.values.find(key); found != file.values.end()) value = found->second;
  };
  take(kBaseUrlKey, values.ocr_base_url);
  take(kApiKeyKey, values.api_key);
  take(kSecretKeyKey, values.secret_key);
  take(kNoticeUrlKey, values.notice_url);
  values.ocr_base_url = without_trailing_slashes(values.ocr_base_url);
  if (const auto problem = settings_problem(values)) {
    loaded.note = "设置文件已损坏（" + *problem + "），本次按默认设置运行：" + shown_path;
    return loaded;
  }
  loaded.values = values;
  return loaded;
}

bool save_settings(const std::string& path, const ProgramSettings& values) {
  // The file holds other remembered values too (the scanner last used): they
  // stay as they are.
  platform::SettingsFile file = platform::read_settings_file(path);
  platform::SettingsValues all;
  // Only a file read whole is kept. A missing, unreadable or damaged one is replaced by these four
  // values alone.
  if (file.state == platform::SettingsFile::State::read) all = std::move(file.values);
  all[kBaseUrlKey] = values.ocr_base_url;
  all[kApiKeyKey] = values.api_key;
  all[kSecretKeyKey] = values.secret_key;
  all[kNoticeUrlKey] = values.notice_url;
  return platform::write_settings_file(path, all);
}

CommandLine read_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::optional<std::string> service;
    if (argument == "--service") {
      // "--service" as the last argument has no address to take.
      if (i + 1 == arguments.size()) {
        line.error = "--service needs an address, such as --service http://127.0.0.1:17890";
        return line;
      }
      service = arguments[++i];
    } else if (argument.starts_with("--service=")) {
      service = argument.substr(10);
    } else if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument.starts_with("-") && argument != "-") {
      line.error = "unknown option " + argument;
      return line;
    } else {
      line.files.push_back(argument);
    }
    if (service) {
      const std::string url = without_trailing_slashes(*service);
      if (!is_web_address(url)) {
        line.error = "--service needs an http:// or https:// address, not \"" + *service + "\"";
        return line;
      }
      line.service = url;
    }
  }
  return line;
}

}  // namespace settings
