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

// The file name of a path: what follows its last separator ("p.csv" of "/a/b/p.csv", and of
// "C:\out\p.csv" on Windows); the whole path when it has none, nothing when it ends in one.
inline std::string FileNameOf(std::string_view path) {
  const std::size_t at = LastSeparator(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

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
// True when the last part of `path` is a symbolic link (on Windows any reparse point), whatever
// it points to.
bool IsLink(const std::string& path);
// Removes one file; a missing file is no error. False when it is still there.
bool RemoveFile(const std::string& path);
// Removes a folder with everything in it (a symbolic link inside is removed, not followed); a
// missing folder is no error. False when something could not be removed.
bool RemoveTree(const std::string& path);
// Makes the folder with the folders above it; true when it stands as a folder afterwards.
bool CreateDirectories(const std::string& path);
// Makes one folder (not its parents); true when it stands as a folder afterwards. A symbolic link
// (reparse point) standing there is no folder, whatever it points to: false.
bool CreateOneDirectory(const std::string& path);

// The full path of the running program's file; empty when unknown.
std::string ProgramPath();

}  // namespace base
