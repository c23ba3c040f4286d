// The one calendar: EXIF texts read leniently for a capture time and
// strictly for a date moved in place, the civil days, and the date-time
// values' milliseconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "DateTime.h"

namespace {

// 2024-06-15 is day 45458 after 1899-12-30.
constexpr std::int64_t Day = 45458LL * 86400000;
constexpr std::int64_t At = Day + ((14 * 60 + 30) * 60 + 5) * 1000LL;

TEST(ExifDate, OneParserReadsCaptureTimesLenientlyAndMovedDatesStrictly) {
  struct Case {
    const char* Text;
    std::optional<std::int64_t> Ms;  // the lenient read
    bool Strict;                     // also the form a date is moved in
  };
  const Case cases[] = {
      {"2024:06:15 14:30:05", At, true},
      {"2024:06:15 14:30:05\0\0", At, true},   // padded after its terminator
      {" 2024:6:15 14:30:5", At, false},       // blanks and one-digit fields
      {"2024:06:15", Day, false},              // no time: midnight
      {"2024:06:15 14:30", At - 5000, false},  // no seconds
      {"2024:02:29 00:00:00", 45351LL * 86400000, true},
      {"2023:02:29 00:00:00", std::nullopt, false},
      {"2024:04:31 10:00:00", std::nullopt, false},
      {"2024:06:15 24:00:00", std::nullopt, false},
      {"2024-06-15 14:30:05", std::nullopt, false},
      {"0000:00:00 00:00:00", std::nullopt, false},
      {"2024:06:15 14:30:05x", std::nullopt, true},  // the 19 characters moved are a date
      {"1899:12:30 00:00:00", 0, true},
      {"1800:01:01 12:00:00", -36522LL * 86400000 + 12 * 3600000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseExifDateMs(c.Text), c.Ms);
    EXPECT_EQ(ExifDateSeconds(c.Text).has_value(), c.Strict);
    if (c.Ms) {
      EXPECT_EQ(DateTimeToMs(ParseExifDateTime(c.Text)), *c.Ms);
    }
    if (c.Strict) {
      EXPECT_EQ(ExifDateText(*ExifDateSeconds(c.Text)), std::string(c.Text).substr(0, 19));
    }
  }
}

TEST(ExifDate, CivilDaysRoundTripAcrossEpochsAndLeapRules) {
  for (const std::int64_t days :
       {-693593LL, -36523LL, -1LL, 0LL, 1LL, 25569LL, 45351LL, 2958465LL}) {
    const TCivilDate date = CivilFromDays(days);
    EXPECT_EQ(DaysFromCivil(date.Year, date.Month, date.Day), days) << days;
    EXPECT_TRUE(IsValidDate(date.Year, int(date.Month), int(date.Day))) << days;
  }
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 25569);
  EXPECT_EQ(DaysFromCivil(1, 1, 1), -693593);
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
}

TEST(ExifDate, DayValuesBecomeMillisecondsOneWay) {
  // The export's clock text and the list's values agree to the ms.
  const double value = MsToDateTime(At + 999);
  EXPECT_EQ(DateTimeToMs(value), At + 999);
  EXPECT_EQ(DateTimeValueMs(value), At + 999 + 693593LL * 86400000);
  EXPECT_EQ(MappedTimeText(DateTimeValueMs(value)), "2024-06-15 14:30:05.999");
  EXPECT_EQ(ExifTextOfValue(value), "2024:06:15 14:30:06");
}

TEST(ExifDate, MillisecondRoundingKeepsItsOldResults) {
  // The rounding as first written, restoring the floating-point state
  // around each call.
  const auto before = [](double time) -> std::int64_t {
    const long double ms = std::nearbyintl(static_cast<long double>(time) * 86400000.0L);
    if (std::isnan(ms)) return 0;
    return static_cast<std::int64_t>(std::clamp(ms, -4.0e18L, 4.0e18L));
  };
  std::vector<double> values = {0.0,
                                -0.0,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                1e300,
                                -1e300};
  // Midnights of leap days, year ends and days before the values' day 0,
  // each with the half milliseconds around them, where ties go to even.
  for (const std::int64_t day :
       {0LL, -1LL, 1LL, -36522LL, 36585LL, 45351LL, 45657LL, 45658LL, -693593LL, 2958465LL}) {
    for (const std::int64_t ms : {0LL, 1LL, 999LL, 43200000LL, 86399999LL}) {
      const std::int64_t at = day * 86400000 + ms;
      for (const double half : {-0.5, 0.0, 0.5, 1.5}) {
        const double value = (double(at) + half) / MsPerDay;
        values.insert(values.end(), {value, std::nextafter(value, 1e9), std::nextafter(value, -1e9),
                                     MsToDateTime(at)});
      }
    }
  }
  for (const double value : values) EXPECT_EQ(DateTimeToMs(value), before(value)) << value;
}

}  // namespace
