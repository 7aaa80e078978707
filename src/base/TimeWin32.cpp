#include <windows.h>

#include "base/Time.h"

namespace base {

// Local time from the Windows clock, which also keeps the user's time zone setting.
std::tm LocalTimeNow(int* millisecond) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::tm local{};
  local.tm_year = now.wYear - 1900;
  local.tm_mon = now.wMonth - 1;
  local.tm_mday = now.wDay;
  local.tm_hour = now.wHour;
  local.tm_min = now.wMinute;
  local.tm_sec = now.wSecond;
  local.tm_wday = now.wDayOfWeek;
  if (millisecond != nullptr) *millisecond = now.wMilliseconds;
  return local;
}

}  // namespace base
