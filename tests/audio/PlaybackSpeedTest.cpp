// Playback at other speeds on the virtual clock: positions stay recording
// time, seeks land exactly, the sound keeps its pitch and its clicks where
// the position says they are.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <vector>

#include "Clicks.h"
#include "MediaPlayer.h"
#include "Pattern.h"
#include "Recordings.h"
#include "VirtualClockOutput.h"

namespace {

using State = MediaPlayer::State;

constexpr int kRate = 44100;
const double kSpeeds[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

class SpeedTest : public ::testing::Test {
 protected:
  SpeedTest() {
    auto output = std::make_unique<VirtualClockOutput>();
    clock = output.get();
    clock->setCapture(true);
    player = std::make_unique<MediaPlayer>(std::move(output));
  }

  // Writes the samples as a mono recording and opens it.
  void OpenMono(const std::vector<std::int16_t>& samples) {
    const QString path = dir.filePath(QStringLiteral("recording.wav"));
    ASSERT_TRUE(WriteWav(path, kRate, 1, samples));
    player->setFileName(path);
    player->open();
  }

  QTemporaryDir dir;
  VirtualClockOutput* clock = nullptr;
  std::unique_ptr<MediaPlayer> player;
};

TEST_F(SpeedTest, PositionIsRecordingTimeAtEverySpeed) {
  OpenMono(Tone(kRate, 30000, 440));
  for (const double speed : kSpeeds) {
    player->setPosition(1000);
    player->setSpeed(speed);
    player->play();
    // Ten seconds of sound heard, in uneven steps.
    qint64 heardMs = 0;
    for (const int step : {20, 980, 3000, 7, 993, 5000}) {
      clock->advance(step);
      heardMs += step;
      const double expected = 1000 + double(heardMs) * speed;
      EXPECT_NEAR(player->position(), expected, 20) << speed << "x after " << heardMs << " ms";
    }
    EXPECT_EQ(player->state(), State::Playing) << speed;
    player->stop();
  }
}

TEST_F(SpeedTest, SpeedChangesKeepThePositionAndPlaybackGoesOn) {
  OpenMono(Tone(kRate, 30000, 440));
  QSignalSpy changed(player.get(), &MediaPlayer::speedChanged);
  player->play();
  clock->advance(1000);
  player->setSpeed(2.0);
  EXPECT_EQ(player->position(), 1000);
  EXPECT_EQ(player->state(), State::Playing);
  clock->advance(1000);
  EXPECT_NEAR(player->position(), 3000, 20);
  player->setSpeed(0.5);
  clock->advance(2000);
  EXPECT_NEAR(player->position(), 4000, 20);
  // Out of range: held at the bounds; the same speed again is no change.
  player->setSpeed(8.0);
  EXPECT_EQ(player->speed(), MediaPlayer::maxSpeed());
  player->setSpeed(2.0);
  player->setSpeed(0.01);
  EXPECT_EQ(player->speed(), MediaPlayer::minSpeed());
  ASSERT_EQ(changed.count(), 4);
  EXPECT_EQ(changed.at(0).at(0).toDouble(), 2.0);
  EXPECT_EQ(changed.at(1).at(0).toDouble(), 0.5);
  EXPECT_EQ(changed.at(2).at(0).toDouble(), 2.0);
  EXPECT_EQ(changed.at(3).at(0).toDouble(), 0.5);
  // A speed set while stopped is used by the next play, and kept across opens.
  player->stop();
  player->setSpeed(1.5);
  OpenMono(Tone(kRate, 30000, 440));
  EXPECT_EQ(player->speed(), 1.5);
  player->play();
  clock->advance(2000);
  EXPECT_NEAR(player->position(), 3000, 20);
}

TEST_F(SpeedTest, SeekAtSpeedLandsExactlyAndBackAtOneEverySampleIsExact) {
  player->setFileName(QString::fromStdString(Recording("pattern-44k-stereo.wav")));
  player->open();
  player->setSpeed(1.5);
  player->play();
  clock->advance(300);
  player->setPosition(1234);
  EXPECT_EQ(player->state(), State::Stopped);
  EXPECT_EQ(player->position(), 1234);
  player->play();
  clock->advance(400);
  EXPECT_NEAR(player->position(), 1234 + 600, 20);
  // Back to 1: from where it stands, every sample as the recording has it.
  const qint32 at = player->position();
  player->setSpeed(1.0);
  EXPECT_EQ(player->position(), at);
  clock->clearCaptured();
  clock->advance(250);
  const std::vector<qint16>& heard = clock->captured();
  ASSERT_FALSE(heard.empty());
  // The segment starts at the first frame the position stands for.
  const std::int64_t first = (std::int64_t(at) * 44100 + 999) / 1000;
  std::int64_t off = -1;
  for (std::int64_t f = first - 44; f <= first + 44 && off < 0; ++f)
    if (heard[0] == PatternSample(f, 0) && heard[1] == PatternSample(f, 1)) off = f;
  ASSERT_GE(off, 0) << "the first sample after the change is not near " << at << " ms";
  for (std::size_t i = 0; i < heard.size(); ++i)
    ASSERT_EQ(heard[i], PatternSample(off + std::int64_t(i / 2), int(i % 2))) << "sample " << i;
}

TEST_F(SpeedTest, PlayingToTheEndAtSpeedStopsAtTheExactLength) {
  OpenMono(Tone(kRate, 3000, 440));
  for (const double speed : {0.5, 1.5, 2.0}) {
    player->setSpeed(speed);
    player->setPosition(2000);
    player->play();
    clock->advance(qint64(1000 / speed) + 200);
    EXPECT_EQ(player->state(), State::Stopped) << speed;
    EXPECT_EQ(player->position(), 3000) << speed;
  }
}

TEST_F(SpeedTest, ThePitchIsKept) {
  OpenMono(Tone(kRate, 6000, 1000));
  for (const double speed : kSpeeds) {
    player->setPosition(0);
    player->setSpeed(speed);
    clock->clearCaptured();
    player->play();
    clock->advance(2000);
    const std::vector<qint16>& heard = clock->captured();
    // The filter's first window fades in; the rest is the steady tone.
    const std::vector<qint16> steady(heard.begin() + kRate / 10, heard.end());
    EXPECT_NEAR(ToneFrequency(steady, kRate), 1000, 10) << speed << "x";
    EXPECT_NEAR(player->position(), 2000 * speed, 20) << speed << "x";
    player->stop();
  }
}

TEST_F(SpeedTest, ClicksAreHeardWhereThePositionSaysAtEverySpeed) {
  // Irregular gaps, so that no click can pass for its neighbour.
  const std::vector<int> clicks = {700, 1630, 2410, 3555, 4300, 5270, 6120, 7300};
  OpenMono(ClickTrack(kRate, 8000, clicks));
  for (const double speed : kSpeeds) {
    player->setPosition(200);
    player->setSpeed(speed);
    clock->clearCaptured();
    player->play();
    clock->advance(qint64(7800 / speed) + 100);
    // Output frame n is heard when the player says 200 ms + n * speed; a
    // click is heard at the centre of its sound, 2.5 ms into it. The filter
    // cuts the sound into overlapping windows of 46 ms and spreads a click
    // over one, a little ahead (about 17 ms measured): within that, not exact.
    const std::vector<double> centres = ClickCentres(clock->captured(), 1, kRate / 5, kRate / 10);
    ASSERT_EQ(centres.size(), clicks.size()) << speed << "x";
    for (std::size_t i = 0; i < clicks.size(); ++i) {
      const double said = 200 + centres[i] * 1000 / kRate * speed;
      EXPECT_NEAR(said, clicks[i] + 2.5, 40) << speed << "x click " << i;
    }
  }
}

}  // namespace
