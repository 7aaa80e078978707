#pragma once
// The package file path in the save path box: its default at start-up and the rules for a path
// picked with "更改".

#include <QStandardPaths>
#include <QString>
#include <cstdint>

namespace app {

// The file an installer puts beside the program. An installed program writes the user's files into
// the user's own folders even when its folder is writable (a per-user install lies in a hidden
// application-data folder); a copy unpacked without the installer keeps them beside itself.
inline constexpr char kInstalledMarker[] = "quillark.installed";

// Where the program writes a file of its own: its own directory, or the user's `fallback` folder
// (made when missing; the home directory when there is none) when the program's is not writable
// or holds the installed-program marker.
QString ProgramOrUserDirectory(const QString& programDirectory,
                               QStandardPaths::StandardLocation fallback);
// Where the default package goes: the program's directory or the user's documents folder.
QString DefaultPackageDirectory(const QString& programDirectory);
// directory + "/zarO" + seconds + ".csv".
QString DefaultPackagePath(const QString& directory, std::int64_t seconds);

// A path chosen in the package file dialog as the box takes it: ".csv" is appended when the path
// has no "." anywhere. Empty when the base name is empty: the file name up to its first "." is
// empty, or the file name has no "." but a folder name has (the box is then emptied and
// "请检查文件名是否正确！" shown).
QString PackagePathFromChoice(const QString& chosen);

}  // namespace app
