// The date and time in front of a log line, whose offset from UTC is worked
// out from the local and UTC times of one moment.
#include "runend.h"

#include <gtest/gtest.h>

namespace {

std::tm At(int year, int month, int day, int day_of_year, int hour, int minute, int second = 0) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_yday = day_of_year;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

TEST(LogDate, GivesTheLocalTimeAndItsOffsetFromUtc) {
  struct Case {
    const char* what;
    std::tm local;
    std::tm utc;
    const char* shown;
  };
  const Case cases[] = {
      {"UTC itself", At(2026, 12, 24, 357, 4, 30, 1), At(2026, 12, 24, 357, 4, 30, 1),
       "2026-12-24T04:30:01+00:00"},
      {"an hour east", At(2026, 12, 24, 357, 4, 30, 1), At(2026, 12, 24, 357, 3, 30, 1),
       "2026-12-24T04:30:01+01:00"},
      {"east, past midnight there first", At(2026, 6, 2, 152, 1, 0), At(2026, 6, 1, 151, 23, 0),
       "2026-06-02T01:00:00+02:00"},
      {"east, into a new year", At(2027, 1, 1, 0, 0, 30), At(2026, 12, 31, 364, 23, 30),
       "2027-01-01T00:30:00+01:00"},
      {"west, the old year still", At(2026, 12, 31, 364, 19, 0), At(2027, 1, 1, 0, 0, 0),
       "2026-12-31T19:00:00-05:00"},
      {"half an hour's offset east", At(2026, 6, 1, 151, 10, 0), At(2026, 6, 1, 151, 4, 30),
       "2026-06-01T10:00:00+05:30"},
      {"half an hour's offset west", At(2026, 5, 31, 150, 23, 30), At(2026, 6, 1, 151, 3, 0),
       "2026-05-31T23:30:00-03:30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quendril::FormatLogDate(c.local, c.utc), c.shown) << c.what;
  }
}

}  // namespace
