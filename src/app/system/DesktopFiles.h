#pragma once
// The few file and shell facilities the window needs beyond Qt's, one implementation per system.

#include <QString>

namespace app {

// True when the program can create files in `directory` (an installed program's folder is not
// writable for the user; on Windows that is only known by trying, so a file is made and removed).
bool IsWritableDirectory(const QString& directory);

// Opens a local file with the program the desktop associates with its kind (Windows: the shell's
// "open" verb). False when none could be started.
bool OpenWithAssociatedProgram(const QString& path);

// Moves `from` over `to` in one step, replacing an earlier `to`. False when it failed (`from` is
// left as it was).
bool ReplaceFileWith(const QString& from, const QString& to);

}  // namespace app
