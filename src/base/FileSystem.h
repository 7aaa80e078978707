#pragma once
// Small questions and changes about files and folders, by UTF-8 path: whether a regular file is
// there, reading one whole, removing a file or a folder with everything in it. None of them
// raises an error.

#include <string>

namespace base {

// True when `path` names a regular file (through symbolic links).
bool IsRegularFile(const std::string& path);
// True when anything stands at `path` (a dangling symbolic link counts).
bool PathExists(const std::string& path);

// Reads the whole file into `bytes`. Returns 0, or the errno of the step that failed (a folder
// gives EISDIR).
int ReadFileBytes(const std::string& path, std::string& bytes);

// Removes one file; a missing file is no error. False when it is still there.
bool RemoveFile(const std::string& path);
// Removes a folder with everything in it (a symbolic link inside is removed, not followed); a
// missing folder is no error. False when something could not be removed.
bool RemoveTree(const std::string& path);

}  // namespace base
