/*
 * Linux forms of the path helpers: "/" is the only separator, and file questions go through
 * std::filesystem with error codes or straight through lstat and mkdir, so nothing throws. Removal
 * and folder making report success by looking at what stands at the path afterwards, not by the
 * result of the call that acted.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/Files.h"

namespace base {

namespace fs = std::filesystem;

const char kPathSeparator = '/';
const std::string_view kFileUrlPrefix = "file://";

bool IsPathSeparator(char c) {
  return c == '/';
}

std::size_t LastSeparator(std::string_view path) {
  return path.rfind('/');
}

bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string CurrentDirectory() {
  std::error_code error;
  std::string current = fs::current_path(error).string();
  return error ? std::string() : current;
}

int ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  if (path.find('\0') != std::string::npos) return EINVAL;
  std::error_code isFolder;
  if (fs::is_directory(path, isFolder)) return EISDIR;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return errno;
  char buffer[65536];
  errno = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  // fread alone cannot tell end of file from a failed read; ferror does, and errno, cleared before
  // the loop, names the failure, with EIO when the read set none.
  const int error = std::ferror(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  if (error != 0) bytes.clear();
  return error;
}

bool PathExists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool IsRegularFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool IsLink(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat found {};
  return ::lstat(path.c_str(), &found) == 0 && S_ISLNK(found.st_mode);
}

bool RemoveFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code error;
  fs::remove(path, error);
  return !PathExists(path);
}

bool RemoveTree(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  std::error_code error;
  fs::remove_all(path, error);
  // Either an error from remove_all or anything still standing at the path gives false.
  return !error && !PathExists(path);
}

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool CreateDirectories(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  // The result of create_directories is not used: a folder already there, or made meanwhile by
  // another process, counts as success.
  return fs::is_directory(path, error);
}

bool CreateOneDirectory(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // A folder made now needs no second look; what was there must be a folder, not a link to one.
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return false;
  std::string name = path;
  // "link/" would be looked at through the link.
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat found {};
  return ::lstat(name.c_str(), &found) == 0 && S_ISDIR(found.st_mode);
}

std::string ProgramPath() {
  std::error_code error;
  // /proc/self/exe is a link to the running program's file, so reading it gives that file's path.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.string();
}

}  // namespace base
