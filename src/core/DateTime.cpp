#include "DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int64_t SecondsPerDay = 86400;
// Days from 0001-01-01 to 1899-12-30, day 0 of the date-time values.
constexpr std::int64_t DateTimeValueEpochDays = 693593;

bool IsLeap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : Days[m - 1];
}

// Reads the text from left to right; every step either moves on or fails.
class TScanner {
 public:
  explicit TScanner(std::string_view text) : m_text(text) {}

  bool AtEnd() const { return m_pos >= m_text.size(); }

  // Skips blanks; true when there was at least one.
  bool Blanks() {
    const std::size_t start = m_pos;
    while (!AtEnd() && m_text[m_pos] == ' ') ++m_pos;
    return m_pos > start;
  }

  bool Char(char c) {
    if (AtEnd() || m_text[m_pos] != c) return false;
    ++m_pos;
    return true;
  }

  // A number of minDigits to maxDigits decimal digits.
  bool Number(int minDigits, int maxDigits, int& value) {
    int digits = 0;
    value = 0;
    while (!AtEnd() && digits < maxDigits && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
      value = value * 10 + (m_text[m_pos] - '0');
      ++m_pos;
      ++digits;
    }
    return digits >= minDigits;
  }

  // The rest holds only blanks and dots. The reader writes each control
  // byte of a value as "."; a date padded with zero bytes beyond its
  // terminator (some writers fill the whole field) ends in dots.
  bool OnlyPaddingLeft() const {
    return std::all_of(m_text.begin() + std::ptrdiff_t(m_pos), m_text.end(),
                       [](char c) { return c == ' ' || c == '.'; });
  }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
};

}  // namespace

// H. Hinnant's days_from_civil, shifted to the date-time values' day 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;
}

TCivilDate CivilFromDays(std::int64_t days) {
  const std::int64_t z = days - 25569 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool IsValidDate(std::int64_t year, int month, int day) {
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
         unsigned(day) <= DaysInMonth(year, unsigned(month));
}

std::int64_t DateTimeToMs(double time) {
  // rint rounds as nearbyint does (to nearest, ties to even) without saving
  // and restoring the floating-point state: a sort of 20,000 photos calls
  // this hundreds of thousands of times.
  const long double ms = std::rintl(static_cast<long double>(time) * 86400000.0L);
  // Date-time values never come near these bounds.
  constexpr long double limit = 4.0e18L;
  if (std::isnan(ms)) return 0;
  return static_cast<std::int64_t>(std::clamp(ms, -limit, limit));
}

double MsToDateTime(std::int64_t ms) {
  return static_cast<double>(static_cast<long double>(ms) / 86400000.0L);
}

std::optional<std::int64_t> ParseExifDateMs(std::string_view text) {
  // Date format "yyyy:mm:dd", time format "hh:nn:ss", ':' separating the
  // fields of both, a blank between them.
  TScanner scan(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  scan.Blanks();
  if (!scan.Number(4, 4, year) || !scan.Char(':') || !scan.Number(1, 2, month) || !scan.Char(':') ||
      !scan.Number(1, 2, day))
    return std::nullopt;
  const bool blank = scan.Blanks();
  if (blank && !scan.AtEnd() && !scan.OnlyPaddingLeft()) {
    if (!scan.Number(1, 2, hour) || !scan.Char(':') || !scan.Number(1, 2, minute))
      return std::nullopt;
    if (scan.Char(':') && !scan.Number(1, 2, second)) return std::nullopt;
  }
  if (!scan.OnlyPaddingLeft()) return std::nullopt;

  // No month 13, no 31 April, no 29 February outside leap years; year 0
  // does not exist.
  if (!IsValidDate(year, month, day)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const std::int64_t days = DaysFromCivil(year, unsigned(month), unsigned(day));
  return days * 86400000 + ((std::int64_t(hour) * 60 + minute) * 60 + second) * 1000;
}

double ParseExifDateTime(std::string_view text) {
  const std::optional<std::int64_t> ms = ParseExifDateMs(text);
  if (!ms) return 0;
  // The day and the time of day apart, as the values have always been made:
  // the same double for the same text.
  const std::int64_t days = *ms >= 0 ? *ms / 86400000 : -((-*ms + 86399999) / 86400000);
  return double(days) + double(*ms - days * 86400000) / MsPerDay;
}

std::optional<std::int64_t> ExifDateSeconds(std::string_view text) {
  // The one parser reads it; only the form written in place counts, so a
  // copy's date keeps its length and layout when it moves.
  if (text.size() < 19) return std::nullopt;
  const std::string_view date = text.substr(0, 19);
  const std::optional<std::int64_t> ms = ParseExifDateMs(date);
  if (!ms) return std::nullopt;
  const std::int64_t seconds = *ms / 1000 + DateTimeValueEpochDays * SecondsPerDay;
  if (ExifDateText(seconds) != date) return std::nullopt;
  return seconds;
}

std::optional<std::string> ExifDateText(std::int64_t seconds) {
  std::int64_t days = seconds / SecondsPerDay;
  std::int64_t rest = seconds % SecondsPerDay;
  if (rest < 0) {
    rest += SecondsPerDay;
    --days;
  }
  const TCivilDate date = CivilFromDays(days - DateTimeValueEpochDays);
  if (date.Year < 1 || date.Year > 9999) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d:%02u:%02u %02d:%02d:%02d", int(date.Year), date.Month,
                date.Day, int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
  return std::string(text);
}

std::int64_t DateTimeValueMs(double days) {
  return DateTimeValueEpochDays * SecondsPerDay * 1000 + DateTimeToMs(days);
}

std::string MappedTimeText(std::int64_t ms) {
  std::int64_t days = ms / (SecondsPerDay * 1000);
  std::int64_t rest = ms % (SecondsPerDay * 1000);
  if (rest < 0) {
    rest += SecondsPerDay * 1000;
    --days;
  }
  const TCivilDate date = CivilFromDays(days - DateTimeValueEpochDays);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d:%02d.%03d",
                static_cast<long long>(date.Year), date.Month, date.Day, int(rest / 3600000),
                int(rest / 60000 % 60), int(rest / 1000 % 60), int(rest % 1000));
  return text;
}

std::string ExifTextOfValue(double days) {
  const std::int64_t ms = DateTimeValueMs(days);
  const std::int64_t seconds = (ms >= 0 ? ms + 500 : ms - 500) / 1000;
  return ExifDateText(seconds).value_or(std::string());
}
