#include "base/Time.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdio>
#include <optional>

#include "base/CodePage.h"
#include "base/PerThread.h"

namespace base {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

#ifdef _WIN32
// Local time from the Windows clock, which also keeps the user's time zone setting.
std::tm LocalNow(int* millisecond) {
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
#else
std::tm LocalNow(int* millisecond) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  if (millisecond != nullptr) {
    const auto sinceEpoch = now.time_since_epoch();
    *millisecond = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
  }
  return local;
}
#endif

}  // namespace

std::string DateTimeText(const std::tm& local) {
  char buffer[96];
  std::string text;
  std::snprintf(buffer, sizeof buffer, "%d年%d月%d日", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  text = buffer;
  if (local.tm_sec != 0) {
    std::snprintf(buffer, sizeof buffer, "%d时%d分%d秒", local.tm_hour, local.tm_min, local.tm_sec);
    text += buffer;
  } else if (local.tm_min != 0) {
    std::snprintf(buffer, sizeof buffer, "%d时%d分", local.tm_hour, local.tm_min);
    text += buffer;
  } else if (local.tm_hour != 0) {
    std::snprintf(buffer, sizeof buffer, "%d时", local.tm_hour);
    text += buffer;
  }
  return Utf8ToGbk(text);
}

std::string DateTimeTextNow() {
  // Every log line starts with this text: it is made once per second and thread, and the local
  // time is read only then.
  const std::time_t second = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  struct Cached {
    std::optional<std::time_t> second;
    std::string text;
  };
  Cached& cached = PerThread<Cached>();
  if (cached.second != second) {
    cached.text = DateTimeText(LocalNow(nullptr));
    cached.second = second;
  }
  return cached.text;
}

std::int64_t LocalEpochSeconds(const std::tm& local) {
  const std::int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec - 8 * 3600;
}

std::int64_t UnixSecondsNow() {
  return LocalEpochSeconds(LocalNow(nullptr));
}

std::int64_t UnixMillisNow() {
  int millisecond = 0;
  const std::tm local = LocalNow(&millisecond);
  return LocalEpochSeconds(local) * 1000 + millisecond;
}

}  // namespace base
