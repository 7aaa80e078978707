#pragma once
// The file system at the edges of the core: paths are UTF-8 text (turned into the system's wide
// form on Windows, where long paths are taken too), folders use the system's separator ("/" on
// Linux, "\" on Windows; Windows also reads "/"). Nothing throws; errors are errno values.

#include <string>
#include <string_view>

namespace base {

// The system's folder separator: "/" on Linux, "\" on Windows.
extern const char kPathSeparator;

// A local file's address is this prefix and the path: "file:///home/..." on Linux,
// "file:///C:\..." on Windows (the backslashes as they stand: the seller tool reads them so).
extern const std::string_view kFileUrlPrefix;

// "/" on both systems, "\" as well on Windows.
bool IsPathSeparator(char c);

// Position of the last separator, or npos.
std::size_t LastSeparator(std::string_view path);

// "/x" on Linux; "C:\x", "C:/x" or "\\server\share" on Windows.
bool IsAbsolutePath(std::string_view path);

// The current folder, without a separator at the end (unless it is a root); empty when unknown.
std::string CurrentDirectory();

// The whole file into `bytes`: 0, or the errno of the step that failed (`bytes` is then empty; a
// folder gives EISDIR).
int ReadFileBytes(const std::string& path, std::string& bytes);

// True when anything stands at `path` (on Linux a dangling symbolic link counts).
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
// True when `path` names a regular file (through symbolic links).
bool IsRegularFile(const std::string& path);
// Removes one file; a missing file is no error. False when it is still there.
bool RemoveFile(const std::string& path);
// Removes a folder with everything in it (a symbolic link inside is removed, not followed); a
// missing folder is no error. False when something could not be removed.
bool RemoveTree(const std::string& path);
// Makes the folder with the folders above it; true when it stands as a folder afterwards.
bool CreateDirectories(const std::string& path);
// Makes one folder (not its parents); true when it stands as a folder afterwards.
bool CreateOneDirectory(const std::string& path);

// The full path of the running program's file; empty when unknown.
std::string ProgramPath();

}  // namespace base
