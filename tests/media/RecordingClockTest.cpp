// The recording's own start time, read through FFmpeg's metadata: a
// Broadcast WAV's origination (local time) and the creation_time of an M4A
// that ffmpeg makes here, and the forms both take in real files.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include "BroadcastWav.h"
#include "RecordingClock.h"

namespace {

// Checks that a recording's start time comes out as the right instant, first from whole files and
// then from bare metadata strings. The file tests write a recording into a temporary folder, one
// from bytes built in the test and one by running ffmpeg, and pass its path to ReadRecordingStart.
// The last test calls the two parsers directly, with forms they must accept and with fields that
// must give an invalid QDateTime.
TEST(RecordingClock, BroadcastWavOriginationIsLocalTime) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("take.wav"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(BroadcastWav(2000, "2024-06-15", "14:29:58"));
  // Closing flushes the buffered bytes, which must be on disk before the file is read by its path.
  file.close();
  const QDateTime start = ReadRecordingStart(path);
  ASSERT_TRUE(start.isValid());
  // Comparing two QDateTimes compares instants, so on a machine set to UTC a start wrongly marked
  // as UTC would still pass the next check.
  EXPECT_EQ(start.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(start, QDateTime(QDate(2024, 6, 15), QTime(14, 29, 58)));
}

TEST(RecordingClock, M4aCreationTimeIsUtc) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("phone.m4a"));
  QProcess ffmpeg;
  ffmpeg.start(
      QStringLiteral("ffmpeg"),
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
       QStringLiteral("-i"), QStringLiteral("anullsrc=r=8000:cl=mono"), QStringLiteral("-t"),
       QStringLiteral("1"), QStringLiteral("-metadata"),
       QStringLiteral("creation_time=2024-06-15T12:29:58.000000Z"), QStringLiteral("-c:a"),
       QStringLiteral("aac"), path});
  // Also false when ffmpeg could not be started, so a machine without it fails here and not at the
  // reading.
  ASSERT_TRUE(ffmpeg.waitForFinished(60000));
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
  const QDateTime start = ReadRecordingStart(path);
  ASSERT_TRUE(start.isValid());
  EXPECT_EQ(start.toUTC(), QDateTime(QDate(2024, 6, 15), QTime(12, 29, 58), Qt::UTC));
}

TEST(RecordingClock, MetadataFormsAndWhatIsNoTime) {
  EXPECT_EQ(ParseCreationTime(QStringLiteral("2024-06-15T12:00:05.000000Z")),
            QDateTime(QDate(2024, 6, 15), QTime(12, 0, 5), Qt::UTC));
  // An offset is taken off to reach UTC: 14:00:05 at +02:00 is 12:00:05.
  EXPECT_EQ(ParseCreationTime(QStringLiteral("2024-06-15T14:00:05+02:00")).toUTC(),
            QDateTime(QDate(2024, 6, 15), QTime(12, 0, 5), Qt::UTC));
  // Without a zone the MP4 header's UTC is meant.
  EXPECT_EQ(ParseCreationTime(QStringLiteral("2024-06-15 12:00:05")).toUTC(),
            QDateTime(QDate(2024, 6, 15), QTime(12, 0, 5), Qt::UTC));
  // Colons in the date and dots in the time are accepted as separators too.
  EXPECT_EQ(ParseOrigination(QStringLiteral("2024:06:15"), QStringLiteral("14.29.58")),
            QDateTime(QDate(2024, 6, 15), QTime(14, 29, 58)));
  // The clockless epochs, empty and malformed fields: no start time.
  for (const char* text : {"1904-01-01T00:00:00.000000Z", "1970-01-01T00:00:00Z", "", "soon"})
    EXPECT_FALSE(ParseCreationTime(QString::fromLatin1(text)).isValid()) << text;
  // Well-formed digits are not enough: month 13 here and hour 25 below must be refused, not
  // carried over into the next year or day.
  EXPECT_FALSE(
      ParseOrigination(QStringLiteral("2024-13-01"), QStringLiteral("10:00:00")).isValid());
  EXPECT_FALSE(
      ParseOrigination(QStringLiteral("2024-06-15"), QStringLiteral("25:00:00")).isValid());
  EXPECT_FALSE(ParseOrigination(QString(), QString()).isValid());
  // A file that cannot be opened gives an invalid time, not an exception.
  EXPECT_FALSE(ReadRecordingStart(QStringLiteral("/nonexistent/take.wav")).isValid());
}

}  // namespace
