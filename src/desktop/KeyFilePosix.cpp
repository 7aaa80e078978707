#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/CodePage.h"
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

std::string SystemText(int error) {
  return base::Utf8ToGbk(std::strerror(error));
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

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

RawKeyFile ReadProtectedFile(const std::string& path) {
  RawKeyFile raw;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return raw;  // kMissing
    raw.status = KeyFileStatus::kUnreadable;
    raw.message = base::Gbk("无法读取密钥文件 ") + Named(path) + base::Gbk("：") +
                  SystemText(errno) + base::Gbk("。文件保持原样。");
    return raw;
  }
  struct stat file {};
  int error = fstat(fd, &file) != 0 ? errno : 0;
  if (error == 0 && !S_ISREG(file.st_mode)) error = S_ISDIR(file.st_mode) ? EISDIR : EINVAL;
  if (error != 0) {
    close(fd);
    raw.status = KeyFileStatus::kUnreadable;
    raw.message = base::Gbk("无法读取密钥文件 ") + Named(path) + base::Gbk("：") +
                  SystemText(error) + base::Gbk("。文件保持原样。");
    return raw;
  }
  if (file.st_uid != geteuid()) {
    close(fd);
    raw.status = KeyFileStatus::kInsecure;
    raw.message = base::Gbk("密钥文件 ") + Named(path) +
                  base::Gbk(
                      " 不属于当前用户，为保护密钥已拒绝使用。文件保持原样；"
                      "请删除它后重新添加密钥。");
    return raw;
  }
  if ((file.st_mode & 077) != 0) {
    close(fd);
    raw.status = KeyFileStatus::kInsecure;
    raw.message = base::Gbk("密钥文件 ") + Named(path) +
                  base::Gbk(" 允许其他用户访问，为保护密钥已拒绝使用。请执行 chmod 600 ") +
                  Named(path) + base::Gbk(" 后再试。");
    return raw;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      close(fd);
      raw.status = KeyFileStatus::kUnreadable;
      raw.message = base::Gbk("无法读取密钥文件 ") + Named(path) + base::Gbk("：") +
                    SystemText(error) + base::Gbk("。文件保持原样。");
      raw.bytes.clear();
      return raw;
    }
    if (got == 0) break;
    raw.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  raw.status = KeyFileStatus::kOk;
  return raw;
}

bool WriteProtectedFile(const std::string& path, std::string_view bytes, std::string& message) {
  auto fail = [&](int error) {
    message = base::Gbk("无法写入密钥文件 ") + Named(path) + base::Gbk("：") + SystemText(error) +
              base::Gbk("。");
    return false;
  };
  const std::size_t separator = base::LastSeparator(path);
  const std::string folder = separator == std::string::npos
                                 ? std::string()
                                 : path.substr(0, separator == 0 ? 1 : separator);
  if (const int error = MakeFolders(folder); error != 0) return fail(error);

  // A new file beside the old one, readable by its user only from the moment it exists.
  static std::atomic<unsigned> serial{0};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = path + ".part" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) return fail(errno);
  }
  if (fd < 0) return fail(EEXIST);
  int error = 0;
  // The process's umask may have taken the owner's bits as well.
  if (fchmod(fd, 0600) != 0) error = errno;
  if (error == 0 && !WriteAll(fd, bytes)) error = errno != 0 ? errno : EIO;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    return fail(error);
  }
  // The rename itself reaches the disk with its folder.
  const int folderFd =
      open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);
    close(folderFd);
  }
  return true;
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
