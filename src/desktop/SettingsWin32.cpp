#include <cstdlib>

#include "base/CodePageWin32.h"
#include "desktop/Settings.h"

namespace desktop {

std::string UserOptionsPath() {
  // %APPDATA% (the roaming application data of the user), read as wide text.
  const wchar_t* appData = _wgetenv(L"APPDATA");
  std::string folder = appData != nullptr ? base::WideToUtf8(appData) : std::string();
  if (folder.empty()) folder = ProgramDirectory();
  return folder + "\\Quillark\\options.ini";
}

}  // namespace desktop
