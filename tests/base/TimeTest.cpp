/*
 * Checks the date text and the local-epoch conversion on fixed calendar values built by At, which
 * turns human year and month numbers into the fields of std::tm.
 */
#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "base/Time.h"

namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so At(2014, 5, 9, ...) stores tm_year 114
  // and tm_mon 4.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Only trailing zero units are dropped: a zero hour or minute before a later non-zero unit stays,
// as in 0时0分9秒.
TEST(Time, DateTimeTextDropsTrailingZeroUnits) {
  struct Case {
    std::tm when;
    const char* text;
  };
  const Case cases[] = {
      {At(2014, 5, 9, 13, 5, 7), "2014年5月9日13时5分7秒"},
      {At(2014, 5, 9, 13, 5, 0), "2014年5月9日13时5分"},
      {At(2014, 5, 9, 13, 0, 0), "2014年5月9日13时"},
      {At(2014, 5, 9, 0, 0, 0), "2014年5月9日"},
      {At(2014, 12, 31, 0, 0, 9), "2014年12月31日0时0分9秒"},
      {At(2014, 1, 1, 0, 7, 0), "2014年1月1日0时7分"},
  };
  for (const Case& c : cases) EXPECT_EQ(base::DateTimeText(c.when), base::Gbk(c.text));
}

TEST(Time, EpochCountsFromEightOClockLocal) {
  // The expected values take local time as UTC+8 whatever the machine's zone, so 08:00 on 1
  // January 1970 is second 0.
  EXPECT_EQ(base::LocalEpochSeconds(At(1970, 1, 1, 8, 0, 0)), 0);
  // 2014-05-09 13:05:45 at UTC+8 is Unix time 1399611945.
  EXPECT_EQ(base::LocalEpochSeconds(At(2014, 5, 9, 13, 5, 45)), 1399611945);
  // Just after 29 February of the leap year 2000: 08:00 at UTC+8 is midnight UTC on 1 March.
  EXPECT_EQ(base::LocalEpochSeconds(At(2000, 3, 1, 8, 0, 0)), 951868800);
}

}  // namespace
