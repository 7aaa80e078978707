#pragma once
// Files only the sandbox's user may read: the request log records app keys and signatures.

#include <string>

namespace sandbox {

// Creates the file (UTF-8 path) readable and writable by its owner only when it does not exist
// yet; a file that exists keeps its permissions. On Windows a new file takes its folder's
// permissions and nothing is done here. Returns 0 or the errno.
int CreatePrivateFile(const std::string& path);

}  // namespace sandbox
