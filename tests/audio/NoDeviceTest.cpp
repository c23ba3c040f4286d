// The default player on a system without a sound device. ctest points the
// sound client at a server that does not exist, so this runs everywhere.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "MediaPlayer.h"
#include "Recordings.h"
#include "SinkOutput.h"

namespace {

TEST(NoSoundDevice, PlayerPlaysSilentlyOnTheWallClockAndSaysSoOnce) {
  if (SinkOutput::deviceAvailable()) GTEST_SKIP() << "a sound device is there after all";
  MediaPlayer player;
  EXPECT_FALSE(player.hasSoundOutput());
  QSignalSpy silence(&player, &MediaPlayer::noSoundOutput);
  player.setFileName(QString::fromStdString(Recording("pattern-44k-6s.wav")));
  player.open();
  EXPECT_EQ(silence.count(), 0);  // said when playback starts, not before
  QElapsedTimer wall;
  wall.start();
  player.play();
  EXPECT_EQ(player.state(), MediaPlayer::State::Playing);
  QTest::qWait(300);
  const qint32 position = player.position();
  EXPECT_GT(position, 0);
  EXPECT_LE(position, wall.elapsed() + 1);
  player.setPosition(5990);
  player.play();
  const QElapsedTimer untilEnd = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  while (player.state() == MediaPlayer::State::Playing && untilEnd.elapsed() < 3000)
    QTest::qWait(10);
  EXPECT_EQ(player.state(), MediaPlayer::State::Stopped);
  EXPECT_EQ(player.position(), 6000);
  EXPECT_EQ(silence.count(), 1);
}

}  // namespace
