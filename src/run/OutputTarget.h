#pragma once
// Where a run puts its files. From the package path: the save directory (everything up to and
// including the last separator, "/" on Linux and "\" on Windows) and the base name (the file name
// up to its first "."). The main pictures go into the folder directory + base name beside the
// package file, the description pictures into one sub-folder per product title inside it. Paths are
// in the file system's encoding (UTF-8).

#include <string>
#include <string_view>

namespace run {

struct OutputTarget {
  std::string directory;  // absolute, ends in the separator
  std::string baseName;

  // directory + baseName: the main-picture folder, without a trailing separator.
  std::string PictureFolder() const { return directory + baseName; }
};

// A relative package path is taken from the current directory.
OutputTarget OutputTargetOf(std::string_view packagePath);

// What the start of a run finds about its package path.
enum class PackagePathStatus {
  kUsable,        // nothing but a file stands there; its folder may still be missing
  kNotAFileName,  // a folder, a name without base name ("dir/.csv", "dir/"), or a name without
                  // "." whose picture folder would take the package's place
  kCannotWrite,   // a file stands where its folder should be, or a device, FIFO or socket (or
                  // on Windows a device name) stands there, or a symbolic link (on Windows a
                  // reparse point) stands at the package's path or at its picture folder
};

// Checks the package path before a run reads or writes anything; changes nothing. A missing
// folder is made when the run starts.
PackagePathStatus CheckPackagePath(const std::string& packagePath);

// Writes the bytes to the file, replacing it whole (a write that breaks off leaves no cut file);
// a symbolic link at the path is not written through. False when it could not be written.
bool WriteFileBytes(const std::string& path, std::string_view bytes);

// Creates one folder (not its parents); an existing folder counts as success.
bool CreateFolder(const std::string& path);

}  // namespace run
