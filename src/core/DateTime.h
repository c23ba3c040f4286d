#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one calendar of the program: EXIF date/time texts, the photo list's
// date-time values (days since 1899-12-30 00:00, the fraction being the time
// of day), milliseconds and civil days of the proleptic Gregorian calendar,
// without zones.

// Milliseconds per day of the date-time values.
inline constexpr double MsPerDay = 86400000.0;

// Days from 1899-12-30 (day 0 of the date-time values) to a civil date.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
struct TCivilDate {
  std::int64_t Year;
  unsigned Month, Day;
};
TCivilDate CivilFromDays(std::int64_t days);
// Month 1 to 12, day within it (29 February in leap years only), year >= 1.
bool IsValidDate(std::int64_t year, int month, int day);

// A date-time value in whole ms since 1899-12-30 00:00 (to the nearest, ties
// to even), and back: the one conversion between the two.
std::int64_t DateTimeToMs(double time);
double MsToDateTime(std::int64_t ms);

// The one parser of EXIF date/time texts "yyyy:mm:dd hh:nn:ss": ms since
// 1899-12-30 00:00; none when the text is not a valid date and time. Read
// as a regional date reader does: blanks around, one-digit fields, a missing
// time or missing seconds are allowed, and so is padding after the text;
// the year has its four digits.
std::optional<std::int64_t> ParseExifDateMs(std::string_view text);
// The same as a date-time value; 0 when the text is none.
double ParseExifDateTime(std::string_view text);

// The strict form that a date is rewritten in place in: exactly
// "YYYY:MM:DD HH:MM:SS" (19 characters, more are ignored), as seconds since
// 0001-01-01 00:00:00; none for anything else (wrong separators, a field
// out of range, "0000:00:00 ...").
std::optional<std::int64_t> ExifDateSeconds(std::string_view text);
// The EXIF text of those seconds; none outside the years 1 to 9999, which
// 19 characters cannot hold.
std::optional<std::string> ExifDateText(std::int64_t seconds);

// A date-time value as milliseconds since 0001-01-01 00:00:00.
std::int64_t DateTimeValueMs(double days);
// "YYYY-MM-DD HH:MM:SS.mmm" of milliseconds since 0001-01-01.
std::string MappedTimeText(std::int64_t ms);
// "YYYY:MM:DD HH:MM:SS" of a date-time value, to the nearest second.
std::string ExifTextOfValue(double days);
