#pragma once
// Replacing a file without ever leaving it half written, and writing a new one in place.

#include <string>
#include <string_view>

namespace base {

// Whether `path` can take a file written whole: 0 when it names a regular file (through symbolic
// links) or nothing yet, EISDIR for a folder or a path without a file name, ENOTSUP for anything
// else that stands there (a device, a FIFO, a socket), EINVAL for a path holding a zero byte, or
// the errno that looking at it gave (for example ENOTDIR when a part of its folder is a file). A
// missing folder is no error here.
int CheckReplaceable(const std::string& path);

// Writes `bytes` to a new file beside `path` and renames it over `path` only once every byte is on
// disk, so a write that breaks off (full disk, size limit, crash) leaves the earlier file whole.
// A target that is a symbolic link is replaced where it points; the file keeps the mode of the one
// it replaces. Only a regular file or a missing one is replaced (see CheckReplaceable). Temporary
// files that a write to the same target left behind when its process was killed
// (name + ".part" + pid + "-" + number) are removed first. `path` is in the file system's
// encoding. Returns 0, or the errno of the step that failed (the temporary file is then removed).
int ReplaceFileWhole(const std::string& path, std::string_view bytes);

// The same for files that can be made again (downloaded pictures): the bytes are not flushed to
// the disk before the rename and no left-over temporary files are looked for.
int ReplaceFileQuickly(const std::string& path, std::string_view bytes);

// Writes `bytes` to a file made at `path` itself, for a file that nothing can refer to before the
// call has returned (a main picture under a name of its own): EEXIST, touching nothing, when
// anything stands at `path` already. A write that breaks off (full disk, size limit) removes the
// file again; only a crash can leave it short, under a name that no package names. No temporary
// file and no rename: three system calls for a picture. Returns 0 or the errno of the failed step.
int WriteNewFile(const std::string& path, std::string_view bytes);

}  // namespace base
