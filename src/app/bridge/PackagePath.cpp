#include "app/bridge/PackagePath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/system/DesktopFiles.h"
#include "run/OutputTarget.h"

namespace app {

QString ProgramOrUserDirectory(const QString& programDirectory,
                               QStandardPaths::StandardLocation fallback) {
  const bool installed = QFileInfo::exists(QDir(programDirectory).filePath(kInstalledMarker));
  if (!installed && IsWritableDirectory(programDirectory)) return programDirectory;
  const QString user = QStandardPaths::writableLocation(fallback);
  if (user.isEmpty()) return QDir::homePath();
  QDir().mkpath(user);
  return user;
}

QString DefaultPackageDirectory(const QString& programDirectory) {
  return ProgramOrUserDirectory(programDirectory, QStandardPaths::DocumentsLocation);
}

QString DefaultPackagePath(const QString& directory, std::int64_t seconds) {
  // In the system's own form: "C:\Users\...\zarO123.csv" on Windows.
  return QDir::toNativeSeparators(directory + QStringLiteral("/zarO") + QString::number(seconds) +
                                  QStringLiteral(".csv"));
}

QString PackagePathFromChoice(const QString& chosen) {
  QString path = QDir::toNativeSeparators(chosen);
  if (!path.contains(QLatin1Char('.'))) path += QStringLiteral(".csv");
  // A file name without a dot in a folder whose name has one got no ".csv" above: the base name
  // counts up to the path's first dot, which lies before the file name, so it is empty.
  const QString fileName = path.mid(path.lastIndexOf(QDir::separator()) + 1);
  if (!fileName.contains(QLatin1Char('.'))) return {};
  const QByteArray utf8 = path.toUtf8();
  if (run::OutputTargetOf(std::string_view(utf8.constData(), utf8.size())).baseName.empty()) {
    return {};
  }
  return path;
}

}  // namespace app
