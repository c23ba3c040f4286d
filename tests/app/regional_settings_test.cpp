/*
 * Checks how TRegionalSettings turns day counts and millisecond positions into text for a given
 * locale. The first two tests run tables that pair a locale and an input with the exact text
 * expected, building a new TRegionalSettings for each row, so no state passes between rows. The
 * last test works on the format pattern itself, through StripTimeZone, and then on finished times.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "QtPrinters.h"
#include "RegionalSettings.h"
#include "TestTimes.h"

namespace {

struct RegionalCase {
  QLocale::Language Language;
  QLocale::Country Country;
  // Days since 30 December 1899 with the time of day as the fraction, so 0 is that day's midnight
  // and 0.5 is noon.
  double Value;
  const char* Time;
  // A value of exactly midnight is written as the date alone. One that only rounds up to midnight,
  // such as 23:59:59.600, keeps its 00:00:00 beside the next day's date.
  const char* DateTime;
};

TEST(RegionalSettings, WritesTimesAndDatesInTheLocaleFormats) {
  const RegionalCase cases[] = {
      {QLocale::English, QLocale::UnitedStates, At(2009, 3, 31, 14, 22, 5), "2:22:05 PM",
       "3/31/09 2:22:05 PM"},
      {QLocale::English, QLocale::UnitedStates, 0, "12:00:00 AM", "12/30/99"},
      {QLocale::German, QLocale::Germany, At(2009, 3, 31, 14, 22, 5), "14:22:05",
       "31.03.09 14:22:05"},
      {QLocale::German, QLocale::Germany, At(2024, 1, 2), "00:00:00", "02.01.24"},
      // A whole second stored inexactly still shows as that second.
      {QLocale::German, QLocale::Germany, At(2009, 3, 31) + 36005.0 / 86400, "10:00:05",
       "31.03.09 10:00:05"},
      // A position before the origin of the clock: the time of day before midnight.
      {QLocale::German, QLocale::Germany, -1000 / MsPerDay, "23:59:59", "29.12.99 23:59:59"},
      // Rounded to the second shown, halves up; up to midnight, the next day.
      {QLocale::German, QLocale::Germany, At(2009, 3, 31, 10, 0, 5, 700), "10:00:06",
       "31.03.09 10:00:06"},
      {QLocale::German, QLocale::Germany, At(2009, 3, 31, 10, 0, 5, 499), "10:00:05",
       "31.03.09 10:00:05"},
      {QLocale::English, QLocale::UnitedStates, At(2009, 3, 31, 14, 22, 5, 500), "2:22:06 PM",
       "3/31/09 2:22:06 PM"},
      {QLocale::German, QLocale::Germany, At(2009, 3, 31, 23, 59, 59, 600), "00:00:00",
       "01.04.09 00:00:00"},
  };
  for (const RegionalCase& c : cases) {
    const TRegionalSettings regional(QLocale(c.Language, c.Country));
    EXPECT_EQ(regional.FormatTime(c.Value), QString::fromUtf8(c.Time));
    EXPECT_EQ(regional.FormatDateTime(c.Value), QString::fromUtf8(c.DateTime));
  }
}

TEST(RegionalSettings, RecTimeShowsTenthsRounded) {
  struct Case {
    QLocale::Language Language;
    QLocale::Country Country;
    // Counted from midnight and written as a time of day, so a 12-hour locale shows 0 hours as 12
    // AM.
    qint64 Ms;
    const char* Text;
  };
  // Halves round up: 1949 ms gives 1,9 and 1950 ms gives 2,0. The carry runs on through seconds
  // into minutes, so 59999 ms past 13:00 reads 1:01:00.0 PM, with the tenth placed before the
  // AM/PM mark.
  const Case cases[] = {
      {QLocale::German, QLocale::Germany, 0, "00:00:00,0"},
      {QLocale::German, QLocale::Germany, 1500, "00:00:01,5"},
      {QLocale::German, QLocale::Germany, 1949, "00:00:01,9"},
      {QLocale::German, QLocale::Germany, 1950, "00:00:02,0"},
      // 7.999 s is nearer 8.0 than 7.9.
      {QLocale::German, QLocale::Germany, 7999, "00:00:08,0"},
      {QLocale::German, QLocale::Germany, 3723456, "01:02:03,5"},
      {QLocale::English, QLocale::UnitedStates, 1049, "12:00:01.0 AM"},
      {QLocale::English, QLocale::UnitedStates, 13 * 3600000 + 59999, "1:01:00.0 PM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TRegionalSettings(QLocale(c.Language, c.Country)).FormatRecTime(c.Ms),
              QString::fromUtf8(c.Text))
        << c.Ms;
}

TEST(RegionalSettings, TimeFormatCarriesNoTimeZone) {
  EXPECT_EQ(StripTimeZone(QStringLiteral("HH:mm:ss t")), QStringLiteral("HH:mm:ss"));
  EXPECT_EQ(StripTimeZone(QStringLiteral("h:mm:ss AP t")), QStringLiteral("h:mm:ss AP"));
  EXPECT_EQ(StripTimeZone(QStringLiteral("t HH:mm")), QStringLiteral("HH:mm"));
  // The t in Stunden is quoted literal text, not the zone field, so it has to survive.
  EXPECT_EQ(StripTimeZone(QStringLiteral("HH 'Stunden' mm")), QStringLiteral("HH 'Stunden' mm"));
  // The system locale is included, so this loop also depends on the machine running it.
  for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                QLocale(QLocale::Russian, QLocale::Russia), QLocale::system()})
    EXPECT_FALSE(TRegionalSettings(locale).FormatTime(0.5).contains(QStringLiteral("UTC")));
  EXPECT_EQ(TRegionalSettings(QLocale(QLocale::German, QLocale::Germany)).DecimalSeparator(),
            QStringLiteral(","));
}

}  // namespace
