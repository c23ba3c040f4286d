#pragma once

#include <QLocale>
#include <QString>

// Dates and times as the user's regional settings write them. Date-time
// values count days since 1899-12-30 00:00, the fraction being the time of day.
class TRegionalSettings {
 public:
  explicit TRegionalSettings(const QLocale& locale = QLocale::system());

  QString ShortDateFormat() const { return m_shortDate; }
  // The long time format without any time-zone field.
  QString LongTimeFormat() const { return m_longTime; }
  QString DecimalSeparator() const { return m_decimal; }

  // Every time below is rounded to the last field it shows.
  // The time of day of `days`, in the long time format; the date is dropped.
  QString FormatTime(double days) const;
  // Short date, a blank and the long time; the time is left out when it is
  // exactly midnight.
  QString FormatDateTime(double days) const;
  // A playback position, in the long time format with tenths of a second
  // after the seconds.
  QString FormatRecTime(qint64 ms) const;

 private:
  QLocale m_locale;
  QString m_shortDate;
  QString m_longTime;
  QString m_decimal;
};

// Removes the time-zone fields ('t' outside quotes) and the blanks they leave.
QString StripTimeZone(const QString& format);
