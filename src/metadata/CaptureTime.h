#pragma once

// The capture time to the millisecond: the date/time a file's EXIF data
// holds, the sub-second digits that belong to it and its time zone (EXIF
// 2.31: SubSecTime/SubSecTimeOriginal, OffsetTime/OffsetTimeOriginal).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TCaptureTime {
  std::string DateTime;  // "yyyy:mm:dd hh:nn:ss" as CaptureTime() gives it
  std::string SubSec;    // 1 to 9 digits, "" when absent or malformed
  std::string Zone;      // "+hh:mm" or "-hh:mm", "" when absent or malformed

  // "2020:05:04 18:39:11.644 -04:00": the date/time, ".digits" and the zone
  // where the file holds them. "" when there is no date/time.
  std::string Text() const;
};

// The digits of a sub-second value (ASCII, its terminator and any padding of
// zero bytes or trailing blanks after the digits allowed), or "" for
// anything else: leading or inner blanks, non-digits, no digit, more than 9.
// A malformed field must never give a wrong time, so it gives none.
std::string ValidSubSec(std::string_view raw);

// A time zone "+hh:mm"/"-hh:mm" (terminator and zero bytes after it
// allowed) as minutes east of UTC; none for anything else, hours over 14 or
// minutes over 59 included (real zones run from -12:00 to +14:00).
std::optional<std::int32_t> ParseZone(std::string_view raw);

// A date/time value as cameras write it, "yyyy:mm:dd hh:nn:ss" in 19 ASCII
// bytes with or without its terminator, all of it in raw: those 19
// characters, the text the general rendering of the value gives too. None
// for any other form (other separators, blanks, cut or longer values), which
// takes the general way.
std::optional<std::string_view> PlainDateTimeText(std::string_view raw, std::int64_t bytes);

// The milliseconds of sub-second digits: "644" 644, "6" 600, "0644" 64
// (cut, not rounded: a time never moves past the moment it stands for).
std::int32_t SubSecMilliseconds(std::string_view digits);
