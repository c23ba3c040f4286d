// Plays through Qt's real audio sink. Needs a sound server: ./test.sh starts
// a private PulseAudio server with a null sink; elsewhere the test skips.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "Clicks.h"
#include "MediaPlayer.h"
#include "Recordings.h"
#include "SinkOutput.h"

namespace {

TEST(SinkPlayback, PositionFollowsTheWallClockWithin50ms) {
  if (!SinkOutput::deviceAvailable()) GTEST_SKIP() << "no sound server reachable";
  MediaPlayer player;
  QSignalSpy silence(&player, &MediaPlayer::noSoundOutput);
  player.setFileName(QString::fromStdString(Recording("pattern-44k-6s.wav")));
  player.open();
  player.play();
  ASSERT_EQ(player.state(), MediaPlayer::State::Playing);
  EXPECT_TRUE(player.hasSoundOutput());

  // The stream takes a moment to start; the clock is followed from the first sound.
  QElapsedTimer wall;
  wall.start();
  while (player.position() == 0 && wall.elapsed() < 2000) QTest::qWait(2);
  const qint64 wall0 = wall.elapsed();
  const qint32 position0 = player.position();
  ASSERT_GT(position0, 0) << "the sink did not start within 2 s";

  qint64 worst = 0;
  while (wall.elapsed() - wall0 < 2000) {
    QTest::qWait(50);
    const qint64 heard = player.position() - position0;
    const qint64 passed = wall.elapsed() - wall0;
    worst = std::max(worst, std::abs(heard - passed));
  }
  EXPECT_LE(worst, 50) << "position strayed from the wall clock by " << worst << " ms";
  EXPECT_EQ(player.state(), MediaPlayer::State::Playing);
  EXPECT_EQ(silence.count(), 0);
  RecordProperty("worst_ms", int(worst));
  std::printf("position within %lld ms of the wall clock over 2 s\n", (long long)worst);

  // A seek stops the sink and lands exactly.
  player.setPosition(1000);
  EXPECT_EQ(player.state(), MediaPlayer::State::Stopped);
  EXPECT_EQ(player.position(), 1000);
}

TEST(SinkPlayback, PlaysToTheEndAndStops) {
  if (!SinkOutput::deviceAvailable()) GTEST_SKIP() << "no sound server reachable";
  MediaPlayer player;
  player.setFileName(QString::fromStdString(Recording("pattern-44k-6s.wav")));
  player.open();
  player.setPosition(5700);
  player.play();
  QElapsedTimer wall;
  wall.start();
  while (player.state() == MediaPlayer::State::Playing && wall.elapsed() < 3000) QTest::qWait(10);
  EXPECT_EQ(player.state(), MediaPlayer::State::Stopped);
  EXPECT_EQ(player.position(), 6000);
}

// Heard, not only reported: the sink's monitor is recorded while a click
// track plays, and each click's time in the recording is compared with what
// the player said its position was at that moment. Both are stamped on one
// monotonic clock (QElapsedTimer): the player's position as it is read, the
// recording by when its bytes arrive from parec.
TEST(SinkPlayback, ClicksAreHeardWhenThePositionReachesThemWithin30ms) {
  if (!SinkOutput::deviceAvailable()) GTEST_SKIP() << "no sound server reachable";
  const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
  if (parec.isEmpty()) GTEST_SKIP() << "parec is not installed";

  constexpr int kRate = 44100;
  // Irregular gaps, so that no click can pass for its neighbour.
  const std::vector<int> clicks = {400, 1130, 1610, 2450, 2900, 3770};
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("clicks.wav"));
  ASSERT_TRUE(WriteWav(path, kRate, 1, ClickTrack(kRate, 4300, clicks)));

  QElapsedTimer clock;
  clock.start();
  // The recording: raw mono frames of the default sink's monitor, and for
  // each arrival the time and the number of frames received by then.
  QProcess recorder;
  std::vector<std::int16_t> recorded;
  QByteArray partial;
  std::vector<std::pair<qint64, qint64>> arrivals;  // (ns, frames so far)
  QObject::connect(&recorder, &QProcess::readyReadStandardOutput, [&] {
    const qint64 now = clock.nsecsElapsed();
    partial += recorder.readAllStandardOutput();
    const qsizetype whole = partial.size() / 2 * 2;
    for (qsizetype i = 0; i < whole; i += 2)
      recorded.push_back(
          std::int16_t(quint16(quint8(partial[i])) | quint16(quint8(partial[i + 1])) << 8));
    partial.remove(0, whole);
    arrivals.push_back({now, qint64(recorded.size())});
  });
  recorder.start(parec, {QStringLiteral("--device=@DEFAULT_MONITOR@"), QStringLiteral("--raw"),
                         QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                         QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
  if (!recorder.waitForStarted(5000)) GTEST_SKIP() << "parec did not start";
  // Recording is under way once the first bytes come.
  while (recorded.empty() && clock.elapsed() < 5000) QTest::qWait(5);
  if (recorded.empty())
    GTEST_SKIP() << "the monitor gives nothing: " << recorder.readAllStandardError().toStdString();

  MediaPlayer player;
  player.setFileName(path);
  player.open();
  player.play();
  ASSERT_TRUE(player.hasSoundOutput());
  // The player's position as read, stamped.
  std::vector<std::pair<qint64, qint32>> said;  // (ns, ms)
  while (player.state() == MediaPlayer::State::Playing && clock.elapsed() < 15000) {
    said.push_back({clock.nsecsElapsed(), player.position()});
    QTest::qWait(1);
  }
  ASSERT_EQ(player.state(), MediaPlayer::State::Stopped) << "playback did not end";
  QTest::qWait(300);  // the tail of the recording
  recorder.terminate();
  recorder.waitForFinished(2000);

  // Recorded frame f was captured at start + f / rate. Bytes arrive at the
  // earliest right after their capture, and later when the test was busy:
  // the start is the earliest that any arrival allows.
  qint64 startNs = std::numeric_limits<qint64>::max();
  for (const auto& [ns, frames] : arrivals)
    startNs = std::min(startNs, ns - frames * 1000000000 / kRate);

  // Silence, then clicks: the quiet before the first is the time the stream took to start.
  const std::vector<double> found = ClickCentres(recorded, 1, kRate / 5, kRate / 100);
  // A busy machine can add a crackle of its own (an underrun), and a crackle
  // in the quiet before a click hides that click from the detector: the
  // clicks are the detections that repeat the track's irregular gaps, within
  // 50 ms, all of them or all but one (a missing one is NaN).
  const double missing = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> centres;
  std::size_t most = 0;
  for (const double anchor : found) {
    for (const int anchorClick : clicks) {
      std::vector<double> matched;
      std::size_t count = 0;
      for (const int click : clicks) {
        const double expected = anchor + (click - anchorClick) * double(kRate) / 1000;
        const auto near = std::min_element(found.begin(), found.end(), [&](double a, double b) {
          return std::abs(a - expected) < std::abs(b - expected);
        });
        const bool hit = std::abs(*near - expected) <= kRate / 20;
        matched.push_back(hit ? *near : missing);
        count += hit;
      }
      if (count > most) {
        most = count;
        centres = matched;
      }
    }
  }
  ASSERT_GE(most + 1, clicks.size())
      << found.size() << " clicks recorded, " << most << " of them the track's";
  ASSERT_GE(said.size(), 2u);
  qint64 worst = 0;
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    if (std::isnan(centres[i])) continue;
    const qint64 heardNs = startNs + qint64(centres[i] * 1e9 / kRate);
    // The position the player said at that moment, between the two reads around it.
    auto after = std::lower_bound(said.begin(), said.end(), std::make_pair(heardNs, qint32(0)));
    ASSERT_TRUE(after != said.begin() && after != said.end())
        << "click " << i << " outside playback";
    const auto before = after - 1;
    const double share = double(heardNs - before->first) / double(after->first - before->first);
    const double position = before->second + share * (after->second - before->second);
    const double off = position - (clicks[i] + 2.5);
    worst = std::max(worst, qint64(std::abs(off)));
    EXPECT_LE(std::abs(off), 30) << "click " << i << " at " << clicks[i]
                                 << " ms was heard when the player said " << position;
    std::printf("click at %d ms heard when the player said %.1f ms (%+.1f)\n", clicks[i], position,
                off);
  }
  RecordProperty("worst_ms", int(worst));
  // How well each side is stamped: the arrivals' lag behind the earliest,
  // and the widest gap between two reads of the position.
  std::vector<qint64> lags;
  for (const auto& [ns, frames] : arrivals)
    lags.push_back(ns - frames * 1000000000 / kRate - startNs);
  std::sort(lags.begin(), lags.end());
  qint64 widest = 0;
  for (std::size_t i = 1; i < said.size(); ++i)
    widest = std::max(widest, said[i].first - said[i - 1].first);
  std::printf(
      "%zu arrivals from parec, lag beyond the earliest: median %.1f ms; position read at least "
      "every %.1f ms\n",
      lags.size(), lags[lags.size() / 2] / 1e6, widest / 1e6);
}

}  // namespace
