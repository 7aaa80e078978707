#include "run/OutputTarget.h"

#include <filesystem>
#include <fstream>
#include <system_error>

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

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

bool CreateFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directory(path, error);
  return !error && std::filesystem::is_directory(path, error);
}

}  // namespace run
