/*
 * Checks file names against rules Windows applies: device names such as CON or COM1, and the
 * process id in a temporary file's name tail.
 */
#include "base/FileNames.h"

#include <array>

#include "base/Text.h"

namespace base {

bool IsReservedWindowsName(std::string_view name) {
  // The part before the first "." counts, with trailing spaces stepped over ("CON .txt").
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = ToUpperAscii(stem);
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (const std::string_view reserved : kPlain) {
    if (upper == reserved) return true;
  }
  // Only digits 1 to 9 count: "COM0" and "COM10" are ordinary names.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

unsigned long ProcessIdOfTemporaryTail(std::string_view tail) {
  const std::size_t dash = tail.find('-');
  // "1234-7" gives 1234; "-7", "1234", "1234-" and "12a-3" give 0. At most nine digits, so the id
  // fits in unsigned long.
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == tail.size()) return 0;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (i != dash && (tail[i] < '0' || tail[i] > '9')) return 0;
  }
  unsigned long pid = 0;
  for (std::size_t i = 0; i < dash; ++i) pid = pid * 10 + static_cast<unsigned long>(tail[i] - '0');
  return pid;
}

}  // namespace base
