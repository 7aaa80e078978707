#pragma once
// Reading and writing single values of an INI file the way the Windows private-profile functions
// do, over GBK bytes. A missing file, section or key reads as empty text; writing one key rewrites
// only that key's line (or adds it) and keeps every other byte of the file. Section and key names
// match without regard to ASCII letter case; spaces around names and values are ignored, and a
// value in matching single or double quotes loses them. Lines starting with ";" are comments.

#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// The text of an INI file read once, for looking up many values without reading and splitting
// the file again for each of them.
class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string bytes);
  // The file's text; a missing or unreadable file gives an empty document. `path` is in the file
  // system's encoding (UTF-8).
  static IniDocument Read(const std::string& path);

  // Section, key and value are GBK.
  std::string Value(std::string_view section, std::string_view key) const;

 private:
  struct LineSpan {
    std::size_t start = 0;
    std::size_t size = 0;  // without the line end
  };
  std::string bytes_;
  std::vector<LineSpan> lines_;
};

// One value straight from the file. `path` is in the file system's encoding (UTF-8); section, key
// and value are GBK.
std::string ReadIniValue(const std::string& path, std::string_view section, std::string_view key);

// Sets key=value in the section, adding the section at the end and the key after the section's
// last entry when they are missing. Creates the file but not its folder. The new content replaces
// the file in one step. False when the file could not be written.
bool WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value);

}  // namespace desktop
