#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include "platform/private_files.h"

namespace platform {

std::string app_data_folder() {
  // The folder is named after the program, not after whichever executable
  // runs this code (test programs and probes share the program's folder
  // layout through XDG_DATA_HOME).
  if (QCoreApplication::applicationName() != QLatin1String("yanming"))
    QCoreApplication::setApplicationName(QStringLiteral("yanming"));
  return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .toStdString();
}

}  // namespace platform
