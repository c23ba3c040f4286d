// The player when the world changes under it: the sound output goes away
// while playing, and the open file is cut short, written over, deleted or
// replaced. All on the virtual clock; SinkLossTest does the first through a
// real sound server.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MediaPlayer.h"
#include "Pattern.h"
#include "Recordings.h"
#include "VirtualClockOutput.h"

namespace {

using State = MediaPlayer::State;

constexpr int kRate = 44100;  // pattern-44k-stereo.wav: 3 s, stereo

// The stereo pattern from frame `first` on, and nothing else.
::testing::AssertionResult IsPatternFrom(const std::vector<qint16>& heard, std::int64_t first) {
  for (std::size_t i = 0; i < heard.size(); ++i) {
    const std::int64_t f = first + std::int64_t(i / 2);
    if (heard[i] != PatternSample(f, int(i % 2)))
      return ::testing::AssertionFailure() << "sample " << i << " is not frame " << f;
  }
  return ::testing::AssertionSuccess();
}

class FaultsTest : public ::testing::Test {
 protected:
  FaultsTest() {
    auto output = std::make_unique<VirtualClockOutput>();
    clock = output.get();
    clock->setCapture(true);
    player = std::make_unique<MediaPlayer>(std::move(output));
  }

  VirtualClockOutput* clock = nullptr;
  std::unique_ptr<MediaPlayer> player;
};

// ---------------------------------------------------------------------------
// The sound output goes away while playing.

TEST_F(FaultsTest, LostOutputGoesOnSilentlyFromTheSameFrameAndTheNextPlayUsesItAgain) {
  player->setFileName(QString::fromStdString(Recording("pattern-44k-stereo.wav")));
  player->open();
  QSignalSpy silence(player.get(), &MediaPlayer::noSoundOutput);
  QSignalSpy back(player.get(), &MediaPlayer::soundOutputBack);
  player->play();
  clock->advance(700);
  ASSERT_TRUE(IsPatternFrom(clock->captured(), 0));

  QElapsedTimer wall;
  clock->failNow();
  wall.start();
  QTest::qWait(150);  // the failure arrives queued; the wall clock takes over
  EXPECT_EQ(player->state(), State::Playing);
  EXPECT_FALSE(player->hasSoundOutput());
  ASSERT_EQ(silence.count(), 1);
  EXPECT_EQ(silence[0][0].toString(),
            QStringLiteral("Sound output lost: the recording plays silently"));
  // From where it was heard, at the wall clock's pace from there.
  const qint32 silent = player->position();
  EXPECT_GT(silent, 700);
  EXPECT_LE(silent, 700 + wall.elapsed() + 1);

  // Stopped and played again: the output is back, and plays on exactly.
  player->stop();
  const qint32 stoppedAt = player->position();
  EXPECT_GE(stoppedAt, silent);
  clock->clearCaptured();
  player->play();
  EXPECT_TRUE(clock->isRunning());
  EXPECT_EQ(back.count(), 1);
  clock->advance(300);
  EXPECT_EQ(player->position(), stoppedAt + 300);
  // The stop frame lies within the millisecond read: the frame heard first
  // is the one whose millisecond that is.
  ASSERT_FALSE(clock->captured().empty());
  std::int64_t first = std::int64_t(stoppedAt) * kRate / 1000;
  while (first <= std::int64_t(stoppedAt + 1) * kRate / 1000 &&
         clock->captured()[0] != PatternSample(first, 0))
    ++first;
  EXPECT_EQ(first * 1000 / kRate, stoppedAt);
  EXPECT_TRUE(IsPatternFrom(clock->captured(), first));

  // A second loss is told again.
  clock->failNow();
  QTest::qWait(50);
  EXPECT_EQ(silence.count(), 2);
  EXPECT_FALSE(player->hasSoundOutput());
  player->stop();
}

TEST_F(FaultsTest, AnOutputThatStaysAwayIsToldOnceAndPlaybackStaysSilent) {
  player->setFileName(QString::fromStdString(Recording("pattern-44k-stereo.wav")));
  player->open();
  QSignalSpy silence(player.get(), &MediaPlayer::noSoundOutput);
  QSignalSpy back(player.get(), &MediaPlayer::soundOutputBack);
  player->play();
  clock->advance(200);
  clock->failNow();
  QTest::qWait(30);
  player->stop();
  clock->failNextStart();  // still away at the next play
  player->play();
  EXPECT_EQ(player->state(), State::Playing);
  EXPECT_FALSE(player->hasSoundOutput());
  EXPECT_FALSE(clock->isRunning());
  player->stop();
  EXPECT_EQ(silence.count(), 1);
  EXPECT_EQ(back.count(), 0);
}

// ---------------------------------------------------------------------------
// The open file changes under the player.

struct FileChange {
  const char* Name;
  std::function<void(const QString& path)> Apply;
  bool Stops;  // false: what is open stays whole and plays on
};

void Overwrite(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

const FileChange kChanges[] = {
    {"cut to half", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, QFile(p).size() / 2)); },
     true},
    {"cut to nothing", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 0)); }, true},
    {"written over by another recording",
     [](const QString& p) {
       Overwrite(p, ReadAll(QString::fromStdString(Recording("pattern-48k-stereo.wav"))));
     },
     true},
    {"written over by garbage of the same size",
     [](const QString& p) { Overwrite(p, QByteArray(QFile(p).size(), '\x5a')); }, true},
    {"deleted", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, false},
    {"renamed over by another file",
     [](const QString& p) {
       const QString other = p + QStringLiteral(".new");
       Overwrite(other, QByteArray(1000, '\x5a'));
       ASSERT_EQ(std::rename(other.toLocal8Bit().constData(), p.toLocal8Bit().constData()), 0);
     },
     false},
};

class RecordingChangeTest : public FaultsTest {
 protected:
  // A copy of the pattern to change, last written an hour ago, so that a
  // change of the same size shows in its time even on a coarse clock.
  void OpenCopy() {
    path = dir.filePath(QStringLiteral("take.wav"));
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Recording("pattern-44k-stereo.wav")), path));
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    ASSERT_TRUE(copy.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    copy.close();
    player->setFileName(path);
    player->open();
    clock->clearCaptured();
  }

  QTemporaryDir dir;
  QString path;
};

TEST_F(RecordingChangeTest, ChangedWhilePlayingStopsAtTheLastGoodPositionAndSaysSoOnce) {
  for (const FileChange& change : kChanges) {
    for (const double speed : {1.0, 1.5}) {
      SCOPED_TRACE(std::string(change.Name) + " at speed " + std::to_string(speed));
      OpenCopy();
      player->setSpeed(speed);
      QSignalSpy lost(player.get(), &MediaPlayer::recordingLost);
      player->play();
      clock->advance(600);
      const qint32 before = player->position();
      ASSERT_EQ(before, qint32(600 * speed));
      change.Apply(path);
      clock->advance(500);
      if (!change.Stops) {
        EXPECT_EQ(player->position(), before + qint32(500 * speed));
        clock->advance(3000);
        EXPECT_EQ(player->state(), State::Stopped);
        EXPECT_EQ(player->position(), 3000);
        if (speed == 1.0) {
          EXPECT_EQ(clock->captured().size(), std::size_t(2 * 3 * kRate));
          EXPECT_TRUE(IsPatternFrom(clock->captured(), 0));
        }
        EXPECT_EQ(lost.count(), 0);
        EXPECT_FALSE(player->isRecordingLost());
        continue;
      }
      EXPECT_EQ(player->state(), State::Stopped);
      EXPECT_EQ(player->position(), before);
      if (speed == 1.0) {
        // Every sample heard is the recording as it was opened, up to there.
        EXPECT_EQ(clock->captured().size(), std::size_t(2 * 600 * kRate / 1000));
        EXPECT_TRUE(IsPatternFrom(clock->captured(), 0));
      }
      ASSERT_EQ(lost.count(), 1);
      const QString text = lost[0][0].toString();
      EXPECT_TRUE(text.contains(QStringLiteral("take.wav"))) << text.toStdString();
      EXPECT_TRUE(player->isRecordingLost());

      // Positions can still be set (the photos are followed by hand); play
      // says the same again; nothing more is read from the file.
      player->setPosition(2000);
      EXPECT_EQ(player->position(), 2000);
      player->next();
      EXPECT_EQ(player->position(), 3000);
      player->previous();
      EXPECT_EQ(player->position(), 0);
      try {
        player->play();
        ADD_FAILURE() << "play after the change did not throw";
      } catch (const MediaError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), text);
      }
      EXPECT_EQ(player->state(), State::Stopped);
      clock->advance(500);
      EXPECT_EQ(lost.count(), 1);
      EXPECT_EQ(player->length(), 3000);
    }
    player->setSpeed(1.0);
  }
}

TEST_F(RecordingChangeTest, ChangedWhileStoppedIsFoundByPlayAndSaidOnce) {
  for (const FileChange& change : kChanges) {
    SCOPED_TRACE(change.Name);
    OpenCopy();
    QSignalSpy lost(player.get(), &MediaPlayer::recordingLost);
    player->setPosition(1000);
    change.Apply(path);
    player->play();  // says it through the signal, not by throwing
    if (change.Stops) {
      EXPECT_EQ(player->state(), State::Stopped);
      EXPECT_EQ(player->position(), 1000);
      EXPECT_EQ(lost.count(), 1);
      EXPECT_FALSE(clock->isRunning());
      EXPECT_TRUE(clock->captured().empty());
    } else {
      clock->advance(2500);
      EXPECT_EQ(player->position(), 3000);
      EXPECT_TRUE(IsPatternFrom(clock->captured(), kRate));
      EXPECT_EQ(lost.count(), 0);
    }
    // Opening it again starts afresh with whatever the file now holds.
    player->close();
    EXPECT_FALSE(player->isRecordingLost());
  }
}

}  // namespace
