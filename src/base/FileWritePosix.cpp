#include "base/FileNames.h"
#include "base/FileWrite.h"

#include <dirent.h>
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

// The folder a file is replaced in, held open so that every step (the look at the target, the
// temporary file, the rename) happens in that same folder, whatever is renamed on the way to it.
class Folder {
 public:
  explicit Folder(const fs::path& path)
      : fd_(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), error_(fd_ < 0 ? errno : 0) {}
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  int Fd() const { return fd_; }
  // 0, or the errno of the failed open (ENOENT for a missing folder).
  int Error() const { return error_; }

  // Flushes the folder's entries (a rename) to the disk; a failure changes nothing.
  void Sync() const {
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }

 private:
  int fd_;
  int error_;
};

// Removes the temporary files of earlier writes to `name` in `folder` whose process has ended.
// Those of this process and of processes still running may belong to a write that is going on.
void RemoveLeftOverTemporaries(const Folder& folder, const std::string& name) {
  const std::string prefix = name + std::string(kPartMarker);
  const int listing = ::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view found = entry->d_name;
    if (!found.starts_with(prefix)) continue;
    const pid_t pid = static_cast<pid_t>(ProcessIdOfTemporaryTail(found.substr(prefix.size())));
    if (pid <= 0 || pid == ThisProcess()) continue;
    if (::kill(pid, 0) == 0 || errno == EPERM) continue;
    struct stat there {};
    if (::fstatat(folder.Fd(), entry->d_name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(there.st_mode)) {
      ::unlinkat(folder.Fd(), entry->d_name, 0);
    }
  }
  ::closedir(entries);
}

int Replace(const std::string& path, std::string_view bytes, bool durable,
            const ReplaceOptions& options) {
  // A zero byte would cut the name short where the system reads it.
  if (path.find('\0') != std::string::npos) return EINVAL;
  fs::path target(path);
  if (target.filename().empty()) return EISDIR;
  // A symbolic link that may be followed: its target is the file replaced. One lstat tells it from
  // a new file (the usual case: nothing to look up further) and a plain one.
  struct stat existing {};
  if (options.link == LastLink::kFollow && ::lstat(target.c_str(), &existing) == 0 &&
      S_ISLNK(existing.st_mode)) {
    std::error_code ignored;
    const fs::path resolved = fs::weakly_canonical(target, ignored);
    if (!ignored) target = resolved;
  }
  const Folder folder(target.has_parent_path() ? target.parent_path() : fs::path("."));
  if (folder.Fd() < 0) return folder.Error();
  const std::string name = target.filename().string();
  bool replaces = ::fstatat(folder.Fd(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (replaces && S_ISLNK(existing.st_mode)) {
    if (options.link == LastLink::kRefuse) return ELOOP;
    // A link that could not be resolved (one to nothing): what it points to decides, and the
    // rename replaces the link.
    replaces = ::fstatat(folder.Fd(), name.c_str(), &existing, 0) == 0;
  }
  if (replaces && S_ISDIR(existing.st_mode)) return EISDIR;
  // A device or a FIFO would be swapped for a regular file.
  if (replaces && !S_ISREG(existing.st_mode)) return ENOTSUP;
  if (durable) RemoveLeftOverTemporaries(folder, name);

  static std::atomic<unsigned> serial{0};
  std::string temporary;
  int fd = -1;
  const mode_t made = options.mode >= 0 ? static_cast<mode_t>(options.mode) : 0666;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = name + std::string(kPartMarker) + std::to_string(ThisProcess()) + "-" +
                std::to_string(serial++);
    fd = ::openat(folder.Fd(), temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, made);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;

  int error = 0;
  // A given mode holds whatever the umask took; else a replaced file keeps its own.
  if (options.mode >= 0) {
    if (::fchmod(fd, made) != 0) error = errno;
  } else if (replaces && ::fchmod(fd, existing.st_mode & 07777) != 0) {
    error = errno;
  }
  if (error == 0) error = WriteAll(fd, bytes);
  if (error == 0 && durable && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::renameat(folder.Fd(), temporary.c_str(), folder.Fd(), name.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    return error;
  }
  if (durable) folder.Sync();
  return 0;
}

}  // namespace

int CheckReplaceable(const std::string& path, LastLink link) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  if (fs::path(path).filename().empty()) return EISDIR;
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(existing.st_mode)) {
    if (link == LastLink::kRefuse) return ELOOP;
    if (::stat(path.c_str(), &existing) != 0) return errno == ENOENT ? 0 : errno;
  }
  if (S_ISDIR(existing.st_mode)) return EISDIR;
  return S_ISREG(existing.st_mode) ? 0 : ENOTSUP;
}

int ReplaceFileWhole(const std::string& path, std::string_view bytes,
                     const ReplaceOptions& options) {
  return Replace(path, bytes, true, options);
}

int ReplaceFileQuickly(const std::string& path, std::string_view bytes,
                       const ReplaceOptions& options) {
  return Replace(path, bytes, false, options);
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
