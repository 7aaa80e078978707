/*
 * Windows side of AppendFile: handle_ holds a HANDLE opened for appending only, a reparse point at
 * the path is refused after opening, and writes go out in pieces whose size fits a DWORD.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "base/AppendFile.h"
#include "base/Files.h"
#include "base/FilesWin32.h"

namespace base {
namespace {

HANDLE Handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

AppendFile::~AppendFile() {
  Close();
}

int AppendFile::Open(const std::string& path) {
  Close();
  if (path.find('\0') != std::string::npos) return EINVAL;
  // Appending only: every write goes to the end, as with O_APPEND. A reparse point is opened
  // itself, not what it points to, and refused.
  HANDLE file =
      CreateFileW(SystemPath(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ErrnoOfLastError();
  // The opened object's attributes tell whether it is a reparse point; a failed query refuses the
  // file as well.
  BY_HANDLE_FILE_INFORMATION opened{};
  int refused = 0;
  if (!GetFileInformationByHandle(file, &opened)) {
    refused = ErrnoOfLastError();
  } else if ((opened.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refused = ELOOP;
  }
  if (refused != 0) {
    // Closed here because handle_ is not yet set, so Close would not reach this handle.
    CloseHandle(file);
    return refused;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return 0;
}

bool AppendFile::IsOpen() const {
  return handle_ != -1;
}

int AppendFile::Write(std::string_view bytes) {
  if (handle_ == -1) return EBADF;
  std::size_t written = 0;
  while (written < bytes.size()) {
    // WriteFile takes a DWORD count, so pieces are capped at 1 << 30 bytes: a 3 GiB write goes out
    // as three 1 GiB pieces.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(Handle(handle_), bytes.data() + written, piece, &n, nullptr)) {
      return ErrnoOfLastError();
    }
    // A write that moves nothing gives EIO instead of looping forever.
    if (n == 0) return EIO;
    written += n;
  }
  return 0;
}

int AppendFile::Sync() {
  if (handle_ == -1) return EBADF;
  return FlushFileBuffers(Handle(handle_)) ? 0 : ErrnoOfLastError();
}

int AppendFile::Close() {
  if (handle_ == -1) return 0;
  int error = Sync();
  // As on POSIX, a sync error wins over a close error, and handle_ is reset even when closing
  // fails.
  if (!CloseHandle(Handle(handle_)) && error == 0) error = ErrnoOfLastError();
  handle_ = -1;
  return error;
}

}  // namespace base
