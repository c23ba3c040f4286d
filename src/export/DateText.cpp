/*
 * Converts between date text, counts of seconds or milliseconds, and fractional day values, with a
 * day number from 0001-01-01 as the common middle form. Parsing checks the fields before computing
 * the day; printing splits a count into whole days and a remainder, then turns the days back into
 * a date. The two calendar conversions are inverses and must keep the same epoch.
 */
#include "DateText.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr std::int64_t SecondsPerDay = 86400;

// Days from 0001-01-01 to y-m-d in the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil, shifted to that epoch).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of a year that starts on 1 March: 1 March gives 0, 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days. For 0001-01-01, doe is 306 and the result 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 719162;
}

struct TCivil {
  std::int64_t Year;
  unsigned Month, Day;
};

TCivil CivilFromDays(std::int64_t days) {
  const std::int64_t z = days - 719162 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days so that dividing by 365 gives the year within the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool IsLeap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table.
unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : Days[m - 1];
}

// The number of the digits text[at..at+n), or -1 when one is not a digit.
int Digits(std::string_view text, std::size_t at, std::size_t n) {
  int value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Days from 0001-01-01 to 1899-12-30, the date-time values' day 0.
constexpr std::int64_t DateTimeValueEpochDays = 693593;

}  // namespace

std::optional<std::int64_t> ExifDateSeconds(std::string_view text) {
  // Text after the 19th character is ignored.
  if (text.size() < 19) return std::nullopt;
  if (text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  // A field with a non-digit is -1 and fails here; the month is checked before DaysInMonth uses
  // it.
  if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  if (unsigned(day) > DaysInMonth(year, unsigned(month))) return std::nullopt;
  return DaysFromCivil(year, unsigned(month), unsigned(day)) * SecondsPerDay + hour * 3600 +
         minute * 60 + second;
}

std::optional<std::string> ExifDateText(std::int64_t seconds) {
  std::int64_t days = seconds / SecondsPerDay;
  std::int64_t rest = seconds % SecondsPerDay;
  // Division truncates towards zero, so a negative count needs a step down: -1 second becomes day
  // -1 with 86399 seconds left.
  if (rest < 0) {
    rest += SecondsPerDay;
    --days;
  }
  const TCivil date = CivilFromDays(days);
  if (date.Year < 1 || date.Year > 9999) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d:%02u:%02u %02d:%02d:%02d", int(date.Year), date.Month,
                date.Day, int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
  return std::string(text);
}

std::int64_t DateTimeValueMs(double days) {
  // Half a day gives 43200000 ms past the epoch, noon on 1899-12-30.
  return DateTimeValueEpochDays * SecondsPerDay * 1000 + std::llround(days * 86400000.0);
}

std::string MappedTimeText(std::int64_t ms) {
  std::int64_t days = ms / (SecondsPerDay * 1000);
  std::int64_t rest = ms % (SecondsPerDay * 1000);
  if (rest < 0) {
    rest += SecondsPerDay * 1000;
    --days;
  }
  const TCivil date = CivilFromDays(days);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d:%02d.%03d",
                static_cast<long long>(date.Year), date.Month, date.Day, int(rest / 3600000),
                int(rest / 60000 % 60), int(rest / 1000 % 60), int(rest % 1000));
  return text;
}

std::string ExifTextOfValue(double days) {
  const std::int64_t ms = DateTimeValueMs(days);
  // Rounds before splitting, so that a carry reaches the minute, hour or day: 1499 ms gives 1
  // second, 1500 gives 2.
  const std::int64_t seconds = (ms >= 0 ? ms + 500 : ms - 500) / 1000;
  return ExifDateText(seconds).value_or(std::string());
}
