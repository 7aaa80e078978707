#pragma once
// File names that Windows refuses or reads as something else. Pure text rules, the same on both
// systems, so that they can be checked anywhere.

#include <string_view>

namespace base {

// "CON", "PRN", "AUX", "NUL", "COM1".."COM9" and "LPT1".."LPT9" (any letter case), also with an
// extension ("nul.txt") or with spaces before it: names that open a device on Windows.
bool IsReservedWindowsName(std::string_view name);

// A byte Windows refuses in a file name: < > : " / \ | ? * and the control characters.
inline bool IsForbiddenWindowsNameByte(unsigned char c) {
  return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
         c == '|' || c == '?' || c == '*';
}

// The process id in the tail "<pid>-<number>" of a temporary file's name (what follows the target's
// name and ".part"), or 0 when the tail has another form.
unsigned long ProcessIdOfTemporaryTail(std::string_view tail);

}  // namespace base
