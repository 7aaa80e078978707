/*
 * Asks questions about paths, reads whole files and removes files or trees through std::filesystem
 * with error codes, so no call throws. Each function refuses a path holding a zero byte first,
 * since the system would read the name only up to it.
 */
#include "base/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace base {

namespace fs = std::filesystem;

bool IsRegularFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code error;
  return fs::is_regular_file(fs::path(path), error);
}

bool PathExists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code error;
  // symlink_status looks at a final link itself, so a link to nothing still counts; any error
  // gives false.
  return fs::symlink_status(fs::path(path), error).type() != fs::file_type::not_found && !error;
}

int ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  if (path.find('\0') != std::string::npos) return EINVAL;
  std::error_code error;
  if (fs::is_directory(fs::path(path), error)) return EISDIR;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return errno != 0 ? errno : EIO;
  char buffer[65536];
  errno = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    bytes.append(buffer, got);
    // A short read means end of file or a failed read; ferror below tells which, and errno was
    // cleared before the loop so it names only this read's failure.
    if (got < sizeof buffer) break;
  }
  const int failed = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  if (failed != 0) bytes.clear();
  return failed;
}

bool RemoveFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code error;
  fs::remove(fs::path(path), error);
  return !PathExists(path);
}

bool RemoveTree(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code error;
  fs::remove_all(fs::path(path), error);
  return !error && !PathExists(path);
}

}  // namespace base
