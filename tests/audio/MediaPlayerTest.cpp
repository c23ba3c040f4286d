/*
 * Checks MediaPlayer against real recordings while a virtual clock stands in for the sound device
 * and keeps the samples it is given. A test opens a file, starts playback, advances the clock by a
 * number of milliseconds, and compares position, state and captured samples. The pattern
 * recordings have a known value for each frame and channel, so a seek or a pause that is off by a
 * single frame shows up. The last test runs in real time, because it covers the silent clock that
 * takes over when the output cannot start.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "MediaPlayer.h"
#include "Pattern.h"
#include "Recordings.h"
#include "VirtualClockOutput.h"

namespace {

using State = MediaPlayer::State;

// A player on the virtual clock, keeping every sample it plays.
class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() {
    auto output = std::make_unique<VirtualClockOutput>();
    clock = output.get();
    // Switched on before the player takes the output, so that no sample played later is missed.
    clock->setCapture(true);
    player = std::make_unique<MediaPlayer>(std::move(output));
  }

  void Open(const std::string& name) {
    player->setFileName(QString::fromStdString(Recording(name)));
    player->open();
  }

  // The captured samples are the stereo pattern from this frame on.
  ::testing::AssertionResult HeardPatternFrom(std::int64_t frame) {
    const std::vector<qint16>& heard = clock->captured();
    // Without this check an empty capture would skip the loop and count as a match.
    if (heard.empty()) return ::testing::AssertionFailure() << "nothing heard";
    for (std::size_t i = 0; i < heard.size(); ++i) {
      // Samples are interleaved, left then right, so i / 2 is the frame and i % 2 the channel.
      // With frame 100, sample 5 must be channel 1 of frame 102.
      const std::int64_t f = frame + std::int64_t(i / 2);
      if (heard[i] != PatternSample(f, int(i % 2)))
        return ::testing::AssertionFailure() << "sample " << i << " is not frame " << f;
    }
    return ::testing::AssertionSuccess();
  }

  VirtualClockOutput* clock = nullptr;
  std::unique_ptr<MediaPlayer> player;
};

// Runs op and passes only if it throws a MediaError with exactly this text. Another MediaError
// fails with its own text, and an exception of a different type goes on to the test framework.
template <typename Op>
::testing::AssertionResult ThrowsNoDevice(Op op) {
  try {
    op();
  } catch (const MediaError& e) {
    if (std::string(e.what()) == "No MCI device open") return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "threw " << e.what();
  }
  return ::testing::AssertionFailure() << "did not throw";
}

TEST_F(PlayerTest, WithNothingOpenOperationsRaiseNoDeviceAndPositionIsZero) {
  EXPECT_EQ(player->state(), State::NotOpen);
  EXPECT_FALSE(player->isOpen());
  EXPECT_EQ(player->position(), 0);
  // Closing and asking for the position are allowed with nothing open; the operations below need a
  // recording and throw.
  EXPECT_NO_THROW(player->close());
  EXPECT_TRUE(ThrowsNoDevice([&] { player->length(); }));
  EXPECT_TRUE(ThrowsNoDevice([&] { player->setPosition(0); }));
  EXPECT_TRUE(ThrowsNoDevice([&] { player->pause(); }));
  EXPECT_TRUE(ThrowsNoDevice([&] { player->play(); }));
  EXPECT_TRUE(ThrowsNoDevice([&] { player->stop(); }));
  EXPECT_TRUE(ThrowsNoDevice([&] { player->next(); }));
  EXPECT_TRUE(ThrowsNoDevice([&] { player->previous(); }));
  EXPECT_TRUE(ThrowsNoDevice([&] { player->step(); }));
  EXPECT_TRUE(ThrowsNoDevice([&] { player->back(); }));
  EXPECT_EQ(player->state(), State::NotOpen);
}

TEST_F(PlayerTest, OpenUsesTheFileNameSetBeforeAndStopsAtZero) {
  QSignalSpy states(player.get(), &MediaPlayer::stateChanged);
  player->setFileName(QString::fromStdString(Recording("pattern-44k-stereo.wav")));
  EXPECT_EQ(player->fileName(), QString::fromStdString(Recording("pattern-44k-stereo.wav")));
  EXPECT_FALSE(player->isOpen());
  player->open();
  player->setTimeFormat(MediaPlayer::TimeFormat::Milliseconds);
  EXPECT_EQ(player->state(), State::Stopped);
  EXPECT_EQ(player->position(), 0);
  EXPECT_EQ(player->length(), 3000);
  // Opening announces a single change, straight to Stopped, and setting the time format adds none.
  ASSERT_EQ(states.count(), 1);
  EXPECT_EQ(states[0][0].value<State>(), State::Stopped);
}

TEST_F(PlayerTest, LengthIsExactOnEveryRecording) {
  for (const char* name :
       {"pattern-44k-stereo.wav", "pattern-8k-mono.wav", "pattern-44k-stereo.flac", "cbr.mp3",
        "vbr.mp3", "vbr-noheader.mp3", "vbr22-mono-noheader.mp3", "music.opus", "music.m4a"}) {
    Open(name);
    AudioDecoder decoder(Recording(name));
    std::int64_t frames = 0;
    // Room for 4096 frames of two samples each. The loop reads until the decoder returns 0, so the
    // length is checked against frames really decoded and not against what a header claims.
    std::vector<std::int16_t> buffer(2 * 4096);
    while (const std::int64_t n = decoder.read(buffer.data(), 4096)) frames += n;
    // Integer division rounds down to whole milliseconds: 132300 frames at 44100 Hz give 3000.
    EXPECT_EQ(player->length(), frames * 1000 / decoder.sampleRate()) << name;
  }
}

TEST_F(PlayerTest, FailedOpenThrowsTheDecodersTextAndLeavesNothingOpen) {
  Open("pattern-44k-stereo.wav");
  player->play();
  // Setting the name leaves the playing recording alone; it is the failing open() that ends it,
  // and the output must be stopped too.
  player->setFileName(QString::fromStdString(Recording("missing.mp3")));
  try {
    player->open();
    FAIL() << "opened a missing file";
  } catch (const MediaError& e) {
    EXPECT_STREQ(e.what(), "No such file or directory");
  }
  EXPECT_FALSE(player->isOpen());
  EXPECT_EQ(player->state(), State::NotOpen);
  EXPECT_EQ(player->position(), 0);
  EXPECT_TRUE(ThrowsNoDevice([&] { player->length(); }));
  EXPECT_FALSE(clock->isRunning());
}

TEST_F(PlayerTest, PlaybackFollowsTheClockAndPlaysEverySampleInOrder) {
  Open("pattern-44k-stereo.wav");
  QSignalSpy positions(player.get(), &MediaPlayer::positionChanged);
  player->play();
  EXPECT_EQ(player->state(), State::Playing);
  for (int i = 1; i <= 8; ++i) {
    clock->advance(250);
    EXPECT_EQ(player->position(), 250 * i);
  }
  // One positionChanged for each advance of the clock. Eight times 250 ms is 2000 ms, or 88200
  // frames at 44100 Hz, with two samples to a frame.
  EXPECT_EQ(positions.count(), 8);
  EXPECT_EQ(positions.last()[0].toInt(), 2000);
  EXPECT_EQ(clock->captured().size(), std::size_t(2 * 88200));
  EXPECT_TRUE(HeardPatternFrom(0));
}

// The frame is ms * 44.1 rounded up: 1 ms is 44.1 and gives 45, 1234 ms is 54419.4 and gives
// 54420. Rounding down would start playback before the place asked for.
struct SeekCase {
  qint32 ms;
  std::int64_t firstFrame;  // the first frame at or after ms at 44100 Hz
};

TEST_F(PlayerTest, SeekLandsExactlyAndLeavesPlaybackStopped) {
  constexpr SeekCase kCases[] = {{1234, 54420}, {0, 0}, {1, 45}, {2999, 132256}, {1000, 44100}};
  Open("pattern-44k-stereo.wav");
  for (const SeekCase& c : kCases) {
    // Each seek starts from running playback, to show that it stops the player and the output. The
    // capture is cleared afterwards, so that only samples from behind the seek are compared.
    player->play();
    clock->advance(100);
    player->setPosition(c.ms);
    EXPECT_EQ(player->state(), State::Stopped) << c.ms;
    EXPECT_EQ(player->position(), c.ms);
    EXPECT_FALSE(clock->isRunning());
    clock->clearCaptured();
    player->play();
    clock->advance(20);
    EXPECT_TRUE(HeardPatternFrom(c.firstFrame)) << "after a seek to " << c.ms;
  }
}

TEST_F(PlayerTest, SeekInAnMp3WithoutHeaderPlaysWhatAFullDecodeHasThere) {
  const std::string name = "vbr-noheader.mp3";
  AudioDecoder decoder(Recording(name));
  std::vector<std::int16_t> all((decoder.lengthFrames() + 1) * 2);
  // A decode from the start to the end serves as the reference, as this recording is not one of
  // the patterns that can be computed.
  ASSERT_EQ(decoder.read(all.data(), decoder.lengthFrames()), decoder.lengthFrames());
  Open(name);
  player->setPosition(2100);  // 92610 frames in
  EXPECT_EQ(player->position(), 2100);
  player->play();
  clock->advance(300);
  const std::vector<qint16>& heard = clock->captured();
  ASSERT_EQ(heard.size(), std::size_t(2 * 13230));
  // 300 ms are 13230 frames, and the reference is entered at 2 * 92610 because a frame takes two
  // samples.
  EXPECT_TRUE(std::equal(heard.begin(), heard.end(), all.begin() + 2 * 92610));
}

TEST_F(PlayerTest, SeekOutsideTheRecordingChangesNothing) {
  Open("pattern-44k-stereo.wav");
  player->setPosition(500);
  player->play();
  clock->advance(100);
  // Just outside both ends, then the extremes of the type, where careless arithmetic would
  // overflow. The lowest value is written as a subtraction because 2147483648 does not fit an int.
  for (qint32 target : {-1, 3001, -2147483647 - 1, 2147483647}) {
    player->setPosition(target);
    EXPECT_EQ(player->state(), State::Playing) << target;
    EXPECT_EQ(player->position(), 600) << target;
  }
  clock->advance(100);
  EXPECT_EQ(player->position(), 700);
  // 500 ms is frame 22050. The captured samples run on from there without a gap, so the refused
  // seeks did not disturb playback even for a moment.
  EXPECT_TRUE(HeardPatternFrom(22050));
  player->setPosition(3000);  // the end itself is a place
  EXPECT_EQ(player->position(), 3000);
}

TEST_F(PlayerTest, PauseTogglesWhilePlayingAndDoesNothingOtherwise) {
  Open("pattern-44k-stereo.wav");
  player->pause();  // stopped: nothing
  EXPECT_EQ(player->state(), State::Stopped);
  player->play();
  clock->advance(400);
  player->pause();
  EXPECT_EQ(player->state(), State::Paused);
  // Time passes while paused, but the position must stay at 400. Playback then adds 300 ms, and
  // the 700 ms heard in all make 30870 frames.
  clock->advance(500);
  EXPECT_EQ(player->position(), 400);
  player->pause();
  EXPECT_EQ(player->state(), State::Playing);
  clock->advance(300);
  EXPECT_EQ(player->position(), 700);
  // Nothing lost or repeated across the pause.
  EXPECT_EQ(clock->captured().size(), std::size_t(2 * 30870));
  EXPECT_TRUE(HeardPatternFrom(0));
  player->stop();
  player->pause();
  EXPECT_EQ(player->state(), State::Stopped);
}

TEST_F(PlayerTest, StopKeepsThePositionAndPlayGoesOnFromIt) {
  Open("pattern-8k-mono.wav");
  player->play();
  clock->advance(1500);
  player->stop();
  EXPECT_EQ(player->state(), State::Stopped);
  EXPECT_EQ(player->position(), 1500);
  player->play();
  clock->advance(100);
  EXPECT_EQ(player->position(), 1600);
}

TEST_F(PlayerTest, PlayingToTheEndStopsThereAndPlayStartsOver) {
  Open("pattern-44k-stereo.wav");
  QSignalSpy states(player.get(), &MediaPlayer::stateChanged);
  player->setPosition(2500);
  player->play();
  // 700 ms are asked for but only 500 are left after 2500, so playback ends by itself at 3000. The
  // capture holds frames 110250 to 132299 and no padding after them.
  clock->advance(700);
  EXPECT_EQ(player->state(), State::Stopped);
  EXPECT_EQ(player->position(), 3000);
  EXPECT_EQ(clock->captured().size(), std::size_t(2 * (132300 - 110250)));
  EXPECT_TRUE(HeardPatternFrom(110250));
  ASSERT_GE(states.count(), 2);
  EXPECT_EQ(states.last()[0].value<State>(), State::Stopped);
  // Play at the very end starts again from 0; after a stop anywhere else it goes on from the
  // position.
  player->play();
  EXPECT_EQ(player->position(), 0);
  clock->advance(10);
  EXPECT_EQ(player->position(), 10);
}

TEST_F(PlayerTest, TransportMovesAreSeeks) {
  Open("pattern-8k-mono.wav");  // 3000 ms
  player->play();
  clock->advance(1000);
  // A step is 300 ms and, like a seek, stops playback: 1000 becomes 1300, and two steps back give
  // 700. Near the ends a step is cut short, where setPosition would refuse a target outside the
  // recording.
  player->step();
  EXPECT_EQ(player->state(), State::Stopped);
  EXPECT_EQ(player->position(), 1300);
  player->back();
  player->back();
  EXPECT_EQ(player->position(), 700);
  player->next();
  EXPECT_EQ(player->position(), 3000);
  player->step();  // no further than the end
  EXPECT_EQ(player->position(), 3000);
  player->previous();
  EXPECT_EQ(player->position(), 0);
  player->back();  // no further than the start
  EXPECT_EQ(player->position(), 0);
}

TEST_F(PlayerTest, CloseStopsAndForgetsTheRecording) {
  Open("pattern-44k-stereo.wav");
  player->play();
  clock->advance(100);
  player->close();
  EXPECT_EQ(player->state(), State::NotOpen);
  EXPECT_EQ(player->position(), 0);
  EXPECT_FALSE(clock->isRunning());
  EXPECT_TRUE(ThrowsNoDevice([&] { player->pause(); }));
  // Reopening another file replaces the open one.
  Open("pattern-44k-stereo.wav");
  Open("pattern-8k-mono.wav");
  EXPECT_EQ(player->length(), 3000);
  EXPECT_EQ(player->state(), State::Stopped);
}

TEST(MediaPlayerFallback, AnOutputThatCannotStartGivesWayToASilentRealTimeClock) {
  auto output = std::make_unique<VirtualClockOutput>();
  // Makes the first start fail, so the player has to replace its output during play() and still
  // end up Playing.
  output->failNextStart();
  MediaPlayer player(std::move(output));
  QSignalSpy silence(&player, &MediaPlayer::noSoundOutput);
  player.setFileName(QString::fromStdString(Recording("pattern-44k-stereo.wav")));
  player.open();
  QElapsedTimer wall;
  // Started before play(), so the wall clock has run at least as long as the playback it is
  // compared with.
  wall.start();
  player.play();
  EXPECT_EQ(player.state(), State::Playing);
  EXPECT_FALSE(player.hasSoundOutput());
  ASSERT_EQ(silence.count(), 1);
  EXPECT_FALSE(silence[0][0].toString().isEmpty());
  QTest::qWait(200);
  // The clock never runs ahead of the wall clock, and it runs.
  const qint32 position = player.position();
  EXPECT_GT(position, 0);
  // The position was read before the wall clock, and the extra millisecond allows for rounding in
  // the two readings.
  EXPECT_LE(position, wall.elapsed() + 1);
  player.pause();
  player.pause();
  player.stop();
  player.play();
  EXPECT_EQ(silence.count(), 1);  // said once only
}

}  // namespace
