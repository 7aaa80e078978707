/*
 * POSIX forms of the desktop helpers: access() checks for write permission, Qt's desktop services
 * open a file, and rename() replaces the target in one step.
 */
#include <unistd.h>

#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <cstdio>

#include "app/system/DesktopFiles.h"

namespace app {

bool IsWritableDirectory(const QString& directory) {
  return access(QFile::encodeName(directory).constData(), W_OK) == 0;
}

bool OpenWithAssociatedProgram(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool ReplaceFileWith(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace app
