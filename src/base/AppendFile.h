#pragma once
// A file that only grows: opened for appending (created when missing), written in whole pieces and
// flushed to the disk on request. Used for the run journal, whose records must survive a crash of
// the program once Sync has returned.

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens `path` (UTF-8) for appending, creating it when missing. A symbolic link (on Windows any
  // reparse point) as the path's last part is not followed: ELOOP, nothing written. Returns 0 or
  // the errno.
  int Open(const std::string& path);
  bool IsOpen() const;
  // Appends every byte (a short write is continued). Returns 0 or the errno.
  int Write(std::string_view bytes);
  // Flushes what was written to the disk (fsync). Returns 0 or the errno.
  int Sync();
  // Syncs and closes; nothing happens when the file is not open. Returns 0 or the errno.
  int Close();

 private:
  std::intptr_t handle_ = -1;  // the system's file handle; -1 when closed
};

}  // namespace base
