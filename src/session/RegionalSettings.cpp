#include "RegionalSettings.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 MsPerDayInt = 86400000;

// Splits a date-time value into whole days from 1899-12-30 and milliseconds
// into that day. The value is rounded to the millisecond first, so that
// 10:00:05 stored as 0.41672453... does not show as 10:00:04.
struct DayAndTime {
  qint64 Day;
  qint64 Ms;
};

DayAndTime Split(double days) {
  if (!std::isfinite(days)) return {0, 0};
  // Date-time values are far inside this range; anything outside is shown as
  // the clamped value rather than overflowing.
  const double clamped = std::fmax(-1.0e9, std::fmin(1.0e9, days));
  const auto total = static_cast<qint64>(std::llround(clamped * double(MsPerDayInt)));
  qint64 day = total / MsPerDayInt;
  qint64 ms = total % MsPerDayInt;
  if (ms < 0) {
    ms += MsPerDayInt;
    --day;
  }
  return {day, ms};
}

// The unit of the last field a time format shows, in ms: times are
// rounded to it, so 10:00:05.7 shows as 10:00:06.
qint64 ShownUnitMs(const QString& format) {
  qint64 unit = 3600000;
  bool quoted = false;
  for (const QChar c : format) {
    if (c == u'\'') quoted = !quoted;
    if (quoted) continue;
    if (c == u'z') return 1;
    if (c == u's') unit = std::min<qint64>(unit, 1000);
    if (c == u'm') unit = std::min<qint64>(unit, 60000);
  }
  return unit;
}

// `ms` (not negative) rounded to the nearest multiple of `unit`, halves up.
qint64 RoundedTo(qint64 ms, qint64 unit) {
  return (ms + unit / 2) / unit * unit;
}

}  // namespace

QString StripTimeZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (const QChar c : format) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.simplified();
}

TRegionalSettings::TRegionalSettings(const QLocale& locale)
    : m_locale(locale),
      m_shortDate(locale.dateFormat(QLocale::ShortFormat)),
      m_longTime(StripTimeZone(locale.timeFormat(QLocale::LongFormat))),
      m_decimal(locale.decimalPoint()) {}

QString TRegionalSettings::FormatTime(double days) const {
  const DayAndTime split = Split(days);
  const qint64 shown = RoundedTo(split.Ms, ShownUnitMs(m_longTime)) % MsPerDayInt;
  return m_locale.toString(QTime::fromMSecsSinceStartOfDay(int(shown)), m_longTime);
}

QString TRegionalSettings::FormatRecTime(qint64 ms) const {
  const qint64 tenths = ms >= 0 ? RoundedTo(ms, 100) / 100 : 0;
  const int tenth = int(tenths % 10);
  // A private-use character, quoted, marks where the tenth goes; formats
  // without a two-digit seconds field get it at the end.
  const QChar marker(0xE000);
  QString format = m_longTime;
  const qsizetype seconds = format.indexOf(QStringLiteral("ss"));
  const QString tail = u'\'' + m_decimal + marker + u'\'';
  if (seconds >= 0)
    format.insert(seconds + 2, tail);
  else
    format += tail;
  const int ofDay = int((tenths * 100) % 86400000);
  return m_locale.toString(QTime::fromMSecsSinceStartOfDay(ofDay), format)
      .replace(marker, QChar(u'0' + tenth));
}

QString TRegionalSettings::FormatDateTime(double days) const {
  const DayAndTime split = Split(days);
  // Rounded up to midnight, the time shows as the next day's 00:00:00.
  const qint64 shown = RoundedTo(split.Ms, ShownUnitMs(m_longTime));
  const QDate date = QDate(1899, 12, 30).addDays(split.Day + shown / MsPerDayInt);
  QString text = m_locale.toString(date, m_shortDate);
  if (split.Ms != 0)
    text += u' ' + m_locale.toString(QTime::fromMSecsSinceStartOfDay(int(shown % MsPerDayInt)),
                                     m_longTime);
  return text;
}
