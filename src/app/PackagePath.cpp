/*
 * Builds the output package's path: a default made from a folder and a time in seconds, or the
 * user's chosen name with ".csv" added when needed.
 */
#include "app/PackagePath.h"

#include "run/OutputTarget.h"

namespace app {

QString DefaultPackagePath(const QString& directory, std::int64_t seconds) {
  return directory + QStringLiteral("/zarO") + QString::number(seconds) + QStringLiteral(".csv");
}

QString PackagePathFromChoice(const QString& chosen) {
  QString path = chosen;
  // Any dot in the path counts, even one in a folder name: "/tmp/out" becomes "/tmp/out.csv", but
  // "/tmp/a.b/out" is kept as it is.
  if (!path.contains(QLatin1Char('.'))) path += QStringLiteral(".csv");
  const QByteArray utf8 = path.toUtf8();
  if (run::OutputTargetOf(std::string_view(utf8.constData(), utf8.size())).baseName.empty()) {
    return {};
  }
  return path;
}

}  // namespace app
