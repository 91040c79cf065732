// The date and time in front of a log line: a moment as the local time of
// its zone, with the zone's offset from UTC.
#include "runend.h"

#include <gtest/gtest.h>

namespace {

// The zone's offset is an argument and each expected text is fixed, so the result must not depend
// on the zone of the machine that runs the test.
TEST(LogDate, GivesTheLocalTimeAndItsOffsetFromUtc) {
  constexpr int64_t kChristmasEve = 1798083001;  // 2026-12-24T03:30:01Z
  constexpr int64_t kNewYear = 1798761600;       // 2027-01-01T00:00:00Z
  struct Case {
    const char* what;
    // 64 bits wide, as the table goes past 2147483647, the last second a signed 32-bit count can
    // hold.
    int64_t seconds;
    // Negative to the west, and the sign covers hours and minutes alike: -210 is shown as -03:30.
    int minutes_east;
    const char* shown;
  };
  // The shift can take the local time below zero: 3600 - 300 * 60 = -14400, four hours before
  // 1970, so the day must round down to 1969-12-31, not toward zero.
  const Case cases[] = {
      {"the first moment counted", 0, 0, "1970-01-01T00:00:00+00:00"},
      {"UTC itself", kChristmasEve, 0, "2026-12-24T03:30:01+00:00"},
      {"an hour east", kChristmasEve, 60, "2026-12-24T04:30:01+01:00"},
      {"east, into a new year", kNewYear - 1800, 60, "2027-01-01T00:30:00+01:00"},
      {"west, the old year still", kNewYear, -300, "2026-12-31T19:00:00-05:00"},
      {"half an hour's offset east", kChristmasEve, 330, "2026-12-24T09:00:01+05:30"},
      {"half an hour's offset west", kChristmasEve, -210, "2026-12-24T00:00:01-03:30"},
      {"west, before the first moment", 3600, -300, "1969-12-31T20:00:00-05:00"},
      {"a leap day", 1709164800, 0, "2024-02-29T00:00:00+00:00"},
      {"the day after one", 1709251200, 0, "2024-03-01T00:00:00+00:00"},
      {"a century that is no leap year", 4107456000, 0, "2100-02-28T00:00:00+00:00"},
      {"and the day after its February", 4107542400, 0, "2100-03-01T00:00:00+00:00"},
      {"past 2038", 2147483648, 0, "2038-01-19T03:14:08+00:00"},
  };
  for (const auto& c : cases) {
    // A mismatch is reported with its case's name and the remaining cases still run.
    EXPECT_EQ(quendril::FormatLogDate(c.seconds, c.minutes_east), c.shown) << c.what;
  }
}

}  // namespace
