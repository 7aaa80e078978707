#include "base/FileNames.h"
#include "base/FileWrite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

namespace base {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPartMarker = ".part";

// This process's id, asked of the system once: it names every temporary file the process writes.
pid_t ThisProcess() {
  static const pid_t pid = ::getpid();
  return pid;
}

// Writes every byte to `fd`: 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

// Removes the temporary files of earlier writes to `target` whose process has ended. Those of this
// process and of processes still running may belong to a write that is going on.
void RemoveLeftOverTemporaries(const fs::path& target) {
  const std::string prefix = target.filename().string() + std::string(kPartMarker);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const pid_t pid =
        static_cast<pid_t>(ProcessIdOfTemporaryTail(std::string_view(name).substr(prefix.size())));
    if (pid <= 0 || pid == ThisProcess()) continue;
    if (::kill(pid, 0) == 0 || errno == EPERM) continue;
    struct stat found {};
    if (::lstat(entries->path().c_str(), &found) == 0 && S_ISREG(found.st_mode)) {
      ::unlink(entries->path().c_str());
    }
  }
}

int Replace(const std::string& path, std::string_view bytes, bool durable) {
  // A zero byte would cut the name short where the system reads it.
  if (path.find('\0') != std::string::npos) return EINVAL;
  fs::path target(path);
  if (target.filename().empty()) return EISDIR;
  // One lstat tells a new file (the usual case: nothing to look up further), a plain file and a
  // symbolic link, whose target is the file replaced.
  struct stat existing {};
  bool replaces = ::lstat(target.c_str(), &existing) == 0;
  if (replaces && S_ISLNK(existing.st_mode)) {
    std::error_code ignored;
    const fs::path resolved = fs::weakly_canonical(target, ignored);
    if (!ignored) target = resolved;
    replaces = ::stat(target.c_str(), &existing) == 0;
  }
  if (replaces && S_ISDIR(existing.st_mode)) return EISDIR;
  // A device or a FIFO would be swapped for a regular file.
  if (replaces && !S_ISREG(existing.st_mode)) return ENOTSUP;
  if (durable) RemoveLeftOverTemporaries(target);

  static std::atomic<unsigned> serial{0};
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = target;
    temporary +=
        std::string(kPartMarker) + std::to_string(ThisProcess()) + "-" + std::to_string(serial++);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  int error = 0;
  if (replaces && ::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
  if (error == 0) error = WriteAll(fd, bytes);
  if (error == 0 && durable && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

}  // namespace

int CheckReplaceable(const std::string& path) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  if (fs::path(path).filename().empty()) return EISDIR;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(existing.st_mode)) return EISDIR;
  return S_ISREG(existing.st_mode) ? 0 : ENOTSUP;
}

int ReplaceFileWhole(const std::string& path, std::string_view bytes) {
  return Replace(path, bytes, true);
}

int ReplaceFileQuickly(const std::string& path, std::string_view bytes) {
  return Replace(path, bytes, false);
}

int WriteNewFile(const std::string& path, std::string_view bytes) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = WriteAll(fd, bytes);
  struct stat made {};
  const bool known = error != 0 && ::fstat(fd, &made) == 0;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    // After a failed write, only the file this call made goes: whatever another writer may have put
    // at the path since stays. After a failed close the file is known no more and goes by name.
    struct stat there {};
    if (!known || (::lstat(path.c_str(), &there) == 0 && there.st_dev == made.st_dev &&
                   there.st_ino == made.st_ino)) {
      ::unlink(path.c_str());
    }
  }
  return error;
}

}  // namespace base
