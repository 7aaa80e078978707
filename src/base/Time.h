#pragma once
// Local-time helpers: the log-line prefix and the program's "Unix time", which counts from
// 1970-01-01 08:00:00 local time (equal to true Unix time on a computer set to UTC+8).

#include <cstdint>
#include <ctime>
#include <string>

namespace base {

// "%d年%d月%d日" then "%d时%d分%d秒" (seconds not zero), "%d时%d分" (minutes not zero),
// "%d时" (hour not zero) or nothing; no leading zeros. GBK text.
std::string DateTimeText(const std::tm& local);
// DateTimeText of the current local time.
std::string DateTimeTextNow();

// The current local time; with `millisecond`, also its millisecond (0 to 999).
std::tm LocalTimeNow(int* millisecond = nullptr);

// Whole seconds from 1970-01-01 08:00:00 to the given local date and time.
std::int64_t LocalEpochSeconds(const std::tm& local);
// Current local time in those seconds.
std::int64_t UnixSecondsNow();
// Current local time in those seconds times 1000 plus the current millisecond.
std::int64_t UnixMillisNow();

}  // namespace base
