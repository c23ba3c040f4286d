#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Dates as EXIF writes them ("YYYY:MM:DD HH:MM:SS", 19 characters) and as
// seconds of a proleptic Gregorian calendar without zones: the arithmetic a
// camera's clock offset needs, nothing more.

// Seconds since 0001-01-01 00:00:00 of an EXIF date, or none when the text
// is not one (wrong separators, a field out of range, "0000:00:00 ...").
std::optional<std::int64_t> ExifDateSeconds(std::string_view text);

// The EXIF text of those seconds; none outside the years 1 to 9999, which
// 19 characters cannot hold.
std::optional<std::string> ExifDateText(std::int64_t seconds);

// Days since 1899-12-30 00:00 (the photo list's date-time values) as
// milliseconds since 0001-01-01 00:00:00.
std::int64_t DateTimeValueMs(double days);

// "YYYY-MM-DD HH:MM:SS.mmm" of milliseconds since 0001-01-01.
std::string MappedTimeText(std::int64_t ms);

// "YYYY:MM:DD HH:MM:SS" of a date-time value, to the nearest second.
std::string ExifTextOfValue(double days);
