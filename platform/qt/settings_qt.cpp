#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

QString to_qt(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string from_qt(const QString& text) { return text.toUtf8().toStdString(); }

// Whether the file can be opened for reading: QSettings reports a file it
// cannot open as an empty one, which would pass for "nothing saved".
bool readable_file(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Makes the folder and any missing folder above it, each owner-only: the
// folder will hold a secret.
bool make_private_folders(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return true;
  if (!make_private_folders(folder.parent_path())) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string user_settings_path() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config_home && config_home[0] == '/') {
    folder = config_home;
  } else if (const char* home = std::getenv("HOME")) {
    folder = std::string(home) + "/.config";
  } else {
    folder = ".config";
  }
  return folder + "/yanming/yanming.ini";
}

SettingsFile read_settings_file(const std::string& path) {
  SettingsFile file;
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return file;
  file.state = SettingsFile::State::unreadable;
  if (!readable_file(path)) return file;
  QSettings settings(to_qt(path), QSettings::IniFormat);
  const QStringList keys = settings.allKeys();
  if (settings.status() == QSettings::AccessError) return file;
  file.state = SettingsFile::State::damaged;
  if (settings.status() != QSettings::NoError) return file;
  for (const QString& key : keys) {
    const QVariant value = settings.value(key);
    // An unquoted comma makes a list, "@ByteArray(...)" a byte array: no
    // value this program writes looks like that.
    if (value.typeId() != QMetaType::QString) {
      file.values.clear();
      return file;
    }
    file.values[from_qt(key)] = from_qt(value.toString());
  }
  file.state = SettingsFile::State::read;
  return file;
}

bool write_settings_file(const std::string& path, const SettingsValues& values) {
  const std::filesystem::path target(path);
  if (!make_private_folders(target.parent_path())) return false;
  // mkstemp makes the file owner-only; QSettings then replaces it through a
  // save file of its own, which keeps the mode of the file it replaces.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  ::close(fd);
  bool written = false;
  {
    QSettings settings(to_qt(temporary), QSettings::IniFormat);
    for (const auto& [key, value] : values) settings.setValue(to_qt(key), to_qt(value));
    settings.sync();
    written = settings.status() == QSettings::NoError;
  }
  written = written && ::chmod(temporary.c_str(), 0600) == 0 &&
            ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written) ::unlink(temporary.c_str());
  return written;
}

std::string documents_folder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
  return QFile::encodeName(folder).toStdString();
}

}  // namespace platform
