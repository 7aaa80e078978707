#pragma once
// Reading and writing single values of an INI file the way the Windows private-profile functions
// do, over GBK bytes. A missing file, section or key reads as empty text; writing one key rewrites
// only that key's line (or adds it) and keeps every other byte of the file. Section and key names
// match without regard to ASCII letter case; spaces around names and values are ignored, and a
// value in matching single or double quotes loses them. Lines starting with ";" are comments.

#include <string>
#include <string_view>

namespace desktop {

// `path` is in the file system's encoding (UTF-8); section, key and value are GBK.
std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key);

// Sets key=value in the section, adding the section at the end and the key after the section's
// last entry when they are missing. Creates the file but not its folder. The new content replaces
// the file in one step. False when the file could not be written.
bool WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value);

}  // namespace desktop
