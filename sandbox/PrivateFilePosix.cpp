/*
 * Creates a file on POSIX with owner-only mode 0600 when it is missing, and never truncates or
 * rewrites one that already exists.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sandbox/PrivateFile.h"

namespace sandbox {

int CreatePrivateFile(const std::string& path) {
  // An embedded NUL would make c_str name a shorter path, so such a path is refused with EINVAL.
  if (path.find('\0') != std::string::npos) return EINVAL;
  // The 0600 mode applies only when open creates the file, and the process umask can narrow it.
  // Without O_TRUNC, an existing log keeps its content.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // The errno from the failed open is returned as the result, so the caller sees a value other
  // than 0.
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

}  // namespace sandbox
