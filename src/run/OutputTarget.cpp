#include "run/OutputTarget.h"

#include "base/FileWrite.h"
#include "base/Files.h"

namespace run {

namespace {

// The path with the system's separator throughout (on Windows "C:/x/p.csv" becomes "C:\x\p.csv").
std::string WithSystemSeparators(std::string_view packagePath) {
  std::string path(packagePath);
  for (char& c : path) {
    if (base::IsPathSeparator(c)) c = base::kPathSeparator;
  }
  return path;
}

}  // namespace

OutputTarget OutputTargetOf(std::string_view packagePath) {
  std::string path = WithSystemSeparators(packagePath);
  if (!base::IsAbsolutePath(path)) {
    std::string current = base::CurrentDirectory();
    if (!current.empty()) {
      if (!path.empty() && path.front() == base::kPathSeparator) {
        // "\x\p.csv" on Windows: from the root of the current drive.
        current = current.substr(0, current.find(base::kPathSeparator));
      } else if (current.back() != base::kPathSeparator) {
        current += base::kPathSeparator;
      }
      path = current + path;
    }
  }
  OutputTarget target;
  const std::size_t slash = path.rfind(base::kPathSeparator);
  target.directory = path.substr(0, slash + 1);
  const std::string fileName = path.substr(slash + 1);
  target.baseName = fileName.substr(0, fileName.find('.'));
  return target;
}

PackagePathStatus CheckPackagePath(const std::string& packagePath) {
  if (packagePath.find('\0') != std::string::npos) return PackagePathStatus::kCannotWrite;
  const OutputTarget target = OutputTargetOf(packagePath);
  const std::size_t slash = base::LastSeparator(packagePath);
  const std::string fileName =
      slash == std::string::npos ? packagePath : packagePath.substr(slash + 1);
  // The pictures go into directory + base name: without a base name that is the package's own
  // folder, and without a "." it is the package path itself.
  if (target.baseName.empty() || target.baseName == fileName) {
    return PackagePathStatus::kNotAFileName;
  }
  if (base::IsDirectory(packagePath)) return PackagePathStatus::kNotAFileName;
  return base::CheckReplaceable(packagePath) == 0 ? PackagePathStatus::kUsable
                                                  : PackagePathStatus::kCannotWrite;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  return base::ReplaceFileQuickly(path, bytes) == 0;
}

bool CreateFolder(const std::string& path) {
  return base::CreateOneDirectory(path);
}

}  // namespace run
