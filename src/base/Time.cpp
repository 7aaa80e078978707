/*
 * Formats local dates and times as Chinese log prefixes and turns local calendar times into the
 * program's seconds and milliseconds count. DaysFromCivil turns a date into a day count, which
 * LocalEpochSeconds scales and shifts back by eight hours. The Now functions feed it a reading
 * from LocalTimeNow, and DateTimeTextNow keeps one formatted text per thread.
 */
#include "base/Time.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "base/CodePage.h"
#include "base/PerThread.h"

namespace base {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Counting years from March puts the leap day last. For 1970-01-01, year becomes 1969, era 4,
  // yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

}  // namespace

std::string DateTimeText(const std::tm& local) {
  char buffer[96];
  std::string text;
  std::snprintf(buffer, sizeof buffer, "%d年%d月%d日", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  text = buffer;
  // The smallest nonzero unit decides how much is shown: 9:05:00 gives "9时5分", 9:00:07 gives
  // "9时0分7秒", and midnight adds nothing.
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
    cached.text = DateTimeText(LocalTimeNow());
    cached.second = second;
  }
  return cached.text;
}

std::int64_t LocalEpochSeconds(const std::tm& local) {
  const std::int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  // For 1970-01-01 08:00:00 this is 0 days plus 28800 minus 28800, that is 0.
  return days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec - 8 * 3600;
}

std::int64_t UnixSecondsNow() {
  return LocalEpochSeconds(LocalTimeNow());
}

std::int64_t UnixMillisNow() {
  int millisecond = 0;
  const std::tm local = LocalTimeNow(&millisecond);
  return LocalEpochSeconds(local) * 1000 + millisecond;
}

}  // namespace base
