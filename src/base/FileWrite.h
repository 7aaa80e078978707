#pragma once
// Replacing a file without ever leaving it half written, and writing a new one in place.

#include <string>
#include <string_view>

namespace base {

// What a write does when the last part of its path is a symbolic link (on Windows any reparse
// point): kFollow replaces the file it points to; kRefuse writes nothing and fails with ELOOP, the
// link and what it points to staying as they are (for the files of a run and the key file, which
// may lie in a folder that others can write to). A link in the folder part of a path is followed
// either way.
enum class LastLink { kFollow, kRefuse };

struct ReplaceOptions {
  LastLink link = LastLink::kFollow;
  // Linux: the mode the written file gets whatever the umask (0600 for secrets), the temporary
  // file having no more than it from the moment it exists. -1: a replaced file keeps its mode, a
  // new one gets 0666 less the umask. Windows: not used.
  int mode = -1;
};

// Whether `path` can take a file written whole: 0 when it names a regular file (through symbolic
// links, unless `link` refuses one: ELOOP) or nothing yet, EISDIR for a folder or a path without a
// file name, ENOTSUP for anything else that stands there (a device, a FIFO, a socket), EINVAL for a
// path holding a zero byte, or the errno that looking at it gave (for example ENOTDIR when a part
// of its folder is a file). A missing folder is no error here.
int CheckReplaceable(const std::string& path, LastLink link = LastLink::kFollow);

// Writes `bytes` to a new file beside `path` and renames it over `path` only once every byte is on
// disk, so a write that breaks off (full disk, size limit, crash) leaves the earlier file whole;
// the rename reaches the disk with the folder. A target that is a symbolic link is replaced where
// it points, or refused (see LastLink). Only a regular file or a missing one is replaced (see
// CheckReplaceable). Temporary files that a write to the same target left behind when its process
// was killed (name + ".part" + pid + "-" + number) are removed first. `path` is in the file
// system's encoding. Returns 0, or the errno of the step that failed (the temporary file is then
// removed).
int ReplaceFileWhole(const std::string& path, std::string_view bytes,
                     const ReplaceOptions& options = {});

// The same for files that can be made again (downloaded pictures): the bytes are not flushed to
// the disk before the rename and no left-over temporary files are looked for.
int ReplaceFileQuickly(const std::string& path, std::string_view bytes,
                       const ReplaceOptions& options = {});

// Writes `bytes` to a file made at `path` itself, for a file that nothing can refer to before the
// call has returned (a main picture under a name of its own): EEXIST, touching nothing, when
// anything stands at `path` already (a link too, even one to nothing). A write that breaks off
// (full disk, size limit) removes the file again; only a crash can leave it short, under a name
// that no package names. No temporary file and no rename: three system calls for a picture.
// Returns 0 or the errno of the failed step.
int WriteNewFile(const std::string& path, std::string_view bytes);

}  // namespace base
