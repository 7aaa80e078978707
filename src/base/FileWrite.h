#pragma once
// Replacing a file without ever leaving it half written.

#include <string>
#include <string_view>

namespace base {

// Writes `bytes` to a new file beside `path` and renames it over `path` only once every byte is on
// disk, so a write that breaks off (full disk, size limit, crash) leaves the earlier file whole.
// A target that is a symbolic link is replaced where it points; the file keeps the mode of the one
// it replaces. `path` is in the file system's encoding. Returns 0, or the errno of the step that
// failed (the temporary file is then removed).
int ReplaceFileWhole(const std::string& path, std::string_view bytes);

}  // namespace base
