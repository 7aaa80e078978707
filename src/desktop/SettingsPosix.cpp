/*
 * Picks the per-user options file under the XDG configuration folder.
 */
#include <cstdlib>

#include "desktop/Settings.h"

namespace desktop {

std::string UserOptionsPath() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  // A relative XDG_CONFIG_HOME is ignored. With HOME unset as well, the path begins at "/.config".
  if (configHome != nullptr && configHome[0] == '/') {
    folder = configHome;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : "") + "/.config";
  }
  return folder + "/quillark/options.ini";
}

}  // namespace desktop
