#include "run/OutputTarget.h"

#include <filesystem>
#include <system_error>

#include "base/FileWrite.h"

namespace run {

OutputTarget OutputTargetOf(std::string_view packagePath) {
  std::string path(packagePath);
  if (path.empty() || path.front() != '/') {
    std::error_code error;
    std::string current = std::filesystem::current_path(error).string();
    if (!error) {
      if (current.empty() || current.back() != '/') current += '/';
      path = current + path;
    }
  }
  OutputTarget target;
  const std::size_t slash = path.rfind('/');
  target.directory = path.substr(0, slash + 1);
  const std::string fileName = path.substr(slash + 1);
  target.baseName = fileName.substr(0, fileName.find('.'));
  return target;
}

PackagePathStatus PreparePackagePath(const std::string& packagePath) {
  namespace fs = std::filesystem;
  if (packagePath.find('\0') != std::string::npos) return PackagePathStatus::kCannotWrite;
  const OutputTarget target = OutputTargetOf(packagePath);
  const std::string fileName = packagePath.substr(packagePath.rfind('/') + 1);
  // The pictures go into directory + base name: without a base name that is the package's own
  // folder, and without a "." it is the package path itself.
  if (target.baseName.empty() || target.baseName == fileName) {
    return PackagePathStatus::kNotAFileName;
  }
  std::error_code error;
  if (fs::is_directory(packagePath, error)) return PackagePathStatus::kNotAFileName;

  fs::create_directories(target.directory, error);
  if (!fs::is_directory(target.directory, error)) return PackagePathStatus::kCannotWrite;
  return base::CheckReplaceable(packagePath) == 0 ? PackagePathStatus::kUsable
                                                  : PackagePathStatus::kCannotWrite;
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  return base::ReplaceFileQuickly(path, bytes) == 0;
}

bool CreateFolder(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code error;
  std::filesystem::create_directory(path, error);
  return !error && std::filesystem::is_directory(path, error);
}

}  // namespace run
