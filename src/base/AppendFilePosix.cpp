/*
 * POSIX side of AppendFile: handle_ holds a file descriptor opened with O_APPEND and O_NOFOLLOW,
 * and each Close syncs before it closes.
 */
#include "base/AppendFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace base {

AppendFile::~AppendFile() {
  Close();
}

int AppendFile::Open(const std::string& path) {
  Close();
  // A NUL inside the path would cut it short at c_str(): "a\0b" would open "a".
  if (path.find('\0') != std::string::npos) return EINVAL;
  handle_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
  return handle_ < 0 ? errno : 0;
}

bool AppendFile::IsOpen() const {
  return handle_ >= 0;
}

int AppendFile::Write(std::string_view bytes) {
  if (handle_ < 0) return EBADF;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n =
        ::write(static_cast<int>(handle_), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write that moves no bytes gives EIO instead of looping forever.
    if (n == 0) return EIO;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

int AppendFile::Sync() {
  if (handle_ < 0) return EBADF;
  return ::fsync(static_cast<int>(handle_)) == 0 ? 0 : errno;
}

int AppendFile::Close() {
  if (handle_ < 0) return 0;
  int error = Sync();
  // A sync error wins over a close error; handle_ is reset either way, so a failed Close is not
  // retried.
  if (::close(static_cast<int>(handle_)) != 0 && error == 0) error = errno;
  handle_ = -1;
  return error;
}

}  // namespace base
