#pragma once
// The Windows side of Files.h, for the other Windows files: the system's form of a path and its
// errors.

#include <string>

namespace base {

// The wide form of a path for the system's calls: absolute, with "\" separators, and with the
// "\\?\" prefix once it is long enough to need it (no 260-character limit). Device names such as
// "CON" come back in their device form ("\\.\CON").
std::wstring SystemPath(const std::string& utf8);
// Maps the system's last error to an errno value.
int ErrnoOfLastError();

}  // namespace base
