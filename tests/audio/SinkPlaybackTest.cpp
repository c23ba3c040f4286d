// Plays through Qt's real audio sink. Needs a sound server: ./test.sh starts
// a private PulseAudio server with a null sink; elsewhere the test skips.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>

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

}  // namespace
