#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/CodePage.h"
#include "base/FileWrite.h"
#include "base/Files.h"
#include "desktop/KeyFileSystem.h"

// Linux: the file has mode 0600 and its folder, when this code makes it, 0700, as SSH keys and
// .netrc files are. A file whose mode gives its group or others any access, or that another user
// owns, is refused. The secrets themselves are stored as they are.

namespace desktop::keyfile {
namespace {

constexpr std::string_view kPlain = "plain:";
constexpr std::string_view kDpapi = "dpapi:";

std::string Named(const std::string& path) {
  return base::Utf8ToGbk(path);
}

// Makes the folder and the missing folders above it with mode 0700; folders that exist stay as
// they are (one may be shared, such as /tmp or the current folder). 0 or the errno.
int MakeFolders(const std::string& folder) {
  if (folder.empty()) return 0;
  struct stat existing {};
  if (stat(folder.c_str(), &existing) == 0) return S_ISDIR(existing.st_mode) ? 0 : ENOTDIR;
  const std::size_t separator = base::LastSeparator(folder);
  if (separator != std::string::npos && separator > 0) {
    if (const int error = MakeFolders(folder.substr(0, separator)); error != 0) return error;
  }
  if (mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST ? 0 : errno;
  // The umask may have taken the owner's bits as well.
  return chmod(folder.c_str(), 0700) == 0 ? 0 : errno;
}

// The checks on the open file: a plain file of this user's, closed to others, not too large.
RawKeyFile Refusal(const std::string& path, const struct stat& file) {
  if (S_ISDIR(file.st_mode)) return Unreadable(path, EISDIR);
  if (!S_ISREG(file.st_mode)) return RefusedNotAPlainFile(path);
  if (file.st_uid != geteuid()) {
    return Refused(KeyFileStatus::kInsecure, path,
                   " 不属于当前用户，为保护密钥已拒绝使用。文件保持原样；请删除它后重新添加密钥。");
  }
  if ((file.st_mode & 077) != 0) {
    RawKeyFile raw = Refused(KeyFileStatus::kInsecure, path,
                             " 允许其他用户访问，为保护密钥已拒绝使用。请执行 chmod 600 ");
    raw.message += Named(path) + base::Gbk(" 后再试。");
    return raw;
  }
  if (file.st_size > kMostFileBytes) return RefusedTooLarge(path);
  RawKeyFile raw;
  raw.status = KeyFileStatus::kOk;
  return raw;
}

// The bytes of the open file, up to one more than the most that is read. 0 or the errno.
int ReadUpToTheLimit(int fd, std::string& bytes) {
  char buffer[4096];
  while (static_cast<std::int64_t>(bytes.size()) <= kMostFileBytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return 0;
}

}  // namespace

RawKeyFile ReadProtectedFile(const std::string& path) {
  // Not through a link; a FIFO is opened without waiting for a writer (and then refused), a
  // terminal without becoming the process's own.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return {};  // kMissing
    if (error == ELOOP && base::IsLink(path)) return RefusedLink(path);
    return Unreadable(path, error);
  }
  struct stat file {};
  if (fstat(fd, &file) != 0) {
    const int error = errno;
    close(fd);
    return Unreadable(path, error);
  }
  RawKeyFile raw = Refusal(path, file);
  if (raw.status == KeyFileStatus::kOk) {
    if (const int error = ReadUpToTheLimit(fd, raw.bytes); error != 0) {
      raw = Unreadable(path, error);
    } else if (static_cast<std::int64_t>(raw.bytes.size()) > kMostFileBytes) {
      raw = RefusedTooLarge(path);  // it grew while it was read
    }
  }
  close(fd);
  return raw;
}

bool WriteProtectedFile(const std::string& path, std::string_view bytes, std::string& message) {
  const std::size_t separator = base::LastSeparator(path);
  const std::string folder = separator == std::string::npos
                                 ? std::string()
                                 : path.substr(0, separator == 0 ? 1 : separator);
  if (const int error = MakeFolders(folder); error != 0) {
    message = NotWritten(path, error);
    return false;
  }
  // Readable by its user only from the moment the new file exists, whatever the umask.
  const int error = base::ReplaceFileWhole(
      path, bytes, {.link = base::LastLink::kRefuse, .mode = S_IRUSR | S_IWUSR});
  if (error == 0) return true;
  message = error == ELOOP && base::IsLink(path) ? LinkNotWritten(path) : NotWritten(path, error);
  return false;
}

std::string StoredSecret(std::string_view secret) {
  return std::string(kPlain) + std::string(secret);
}

SecretStatus SecretOfStored(std::string_view stored, std::string& secret) {
  if (stored.starts_with(kPlain)) {
    secret = std::string(stored.substr(kPlain.size()));
    return SecretStatus::kOk;
  }
  // Encrypted for a Windows user: only that user can read it, on that machine.
  if (stored.starts_with(kDpapi)) return SecretStatus::kUndecryptable;
  return SecretStatus::kMalformed;
}

}  // namespace desktop::keyfile
