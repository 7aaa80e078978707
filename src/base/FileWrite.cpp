/*
 * Replaces a file by writing the bytes to a uniquely named file beside it, flushing them to the
 * disk and renaming that file over the target, so the target is either the old file or the whole
 * new one.
 */
#include "base/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

namespace base {

int ReplaceFileWhole(const std::string& path, std::string_view bytes) {
  namespace fs = std::filesystem;
  fs::path target(path);
  if (target.filename().empty()) return EISDIR;
  std::error_code ignored;
  if (fs::is_symlink(target, ignored)) {
    // A final link is resolved so that the rename replaces the file it points to, not the link;
    // when resolving fails the link's own path is used.
    const fs::path resolved = fs::weakly_canonical(target, ignored);
    if (!ignored) target = resolved;
  }
  struct stat existing {};
  const bool replaces = ::stat(target.c_str(), &existing) == 0;
  if (replaces && S_ISDIR(existing.st_mode)) return EISDIR;

  static std::atomic<unsigned> serial{0};
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = target;
    // For example "data.part4321-0": the process id keeps processes apart, the shared atomic
    // counter keeps threads apart, and on EEXIST the next number is tried, up to 100 times.
    temporary += ".part" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  int error = 0;
  if (replaces && ::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
  std::size_t written = 0;
  while (error == 0 && written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
    } else if (n == 0) {
      error = EIO;
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

}  // namespace base
