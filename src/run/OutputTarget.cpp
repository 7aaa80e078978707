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
  const std::string fileName = base::FileNameOf(path);
  target.directory = path.substr(0, path.size() - fileName.size());
  target.baseName = fileName.substr(0, fileName.find('.'));
  return target;
}

PackagePathStatus CheckPackagePath(const std::string& packagePath) {
  if (packagePath.find('\0') != std::string::npos) return PackagePathStatus::kCannotWrite;
  const OutputTarget target = OutputTargetOf(packagePath);
  // The pictures go into directory + base name: without a base name that is the package's own
  // folder, and without a "." it is the package path itself.
  if (target.baseName.empty() || target.baseName == base::FileNameOf(packagePath)) {
    return PackagePathStatus::kNotAFileName;
  }
  if (base::IsDirectory(packagePath) && !base::IsLink(packagePath)) {
    return PackagePathStatus::kNotAFileName;
  }
  // Nothing is written through a link at the package's path or at its picture folder.
  if (base::IsLink(target.PictureFolder())) return PackagePathStatus::kCannotWrite;
  return base::CheckReplaceable(packagePath, base::LastLink::kRefuse) == 0
             ? PackagePathStatus::kUsable
             : PackagePathStatus::kCannotWrite;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  return base::ReplaceFileQuickly(path, bytes, {base::LastLink::kRefuse}) == 0;
}

bool CreateFolder(const std::string& path) {
  return base::CreateOneDirectory(path);
}

}  // namespace run
