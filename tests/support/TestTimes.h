#pragma once

#include <QDate>
#include <QtGlobal>

#include "SyncState.h"

// A date-time value as the photo loader makes it: days since 1899-12-30.
inline double At(int year, int month, int day, int h = 0, int m = 0, int s = 0, int ms = 0) {
  const qint64 days = QDate(1899, 12, 30).daysTo(QDate(year, month, day));
  return double(days) + (((h * 60 + m) * 60 + s) * 1000 + ms) / MsPerDay;
}
