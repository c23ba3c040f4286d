// The sound server goes away under the player: a private PulseAudio server,
// started by the test with a null sink and a socket of its own, is killed
// (or made to hang) mid-play. The client must be sent to it before Qt
// Multimedia first connects, so this runs in a program of its own. Needs
// root and pulseaudio (as ./test.sh has); skips elsewhere.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <vector>

#include "MediaPlayer.h"
#include "Recordings.h"
#include "SinkOutput.h"

namespace {

const QString kLostText = QStringLiteral("Sound output lost: the recording plays silently");

// A PulseAudio server of the test's own, with a null sink.
class PrivatePulse {
 public:
  PrivatePulse() {
    QFile config(m_dir.filePath(QStringLiteral("default.pa")));
    if (!config.open(QIODevice::WriteOnly)) return;
    config.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 "
                                "socket=%1\n"
                                "load-module module-null-sink sink_name=loss_null\n"
                                "set-default-sink loss_null\n")
                     .arg(Socket())
                     .toUtf8());
  }
  ~PrivatePulse() {
    StopKeeper();
    Signal(SIGCONT);
    Signal(SIGKILL);
  }

  static bool Usable() {
    return geteuid() == 0 &&
           !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pacat")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
  }

  QString Server() const { return QStringLiteral("unix:") + Socket(); }

  // Starts it (again, on the same socket) and settles it; false when it does not start.
  bool Start() {
    // A killed server may linger unreaped for a while, and its pid file
    // would stop the new one from starting.
    if (m_pid > 0) QFile::remove(m_dir.filePath(QStringLiteral("pid")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path());
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.path());
    QProcess daemon;
    daemon.setProcessEnvironment(env);
    daemon.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-D"), QStringLiteral("-n"), QStringLiteral("-F"),
         m_dir.filePath(QStringLiteral("default.pa")), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("--log-target=file:") + m_dir.filePath(QStringLiteral("log"))});
    if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0) return false;
    QFile pid(m_dir.filePath(QStringLiteral("pid")));
    if (!pid.open(QIODevice::ReadOnly)) return false;
    m_pid = pid.readAll().trimmed().toInt();
    if (m_pid <= 0) return false;
    // An idle null sink holds a new stream for over a second, and a fresh
    // server the next stream too: a silent stream keeps it running, and a
    // second of silence played to its end settles it.
    StopKeeper();
    m_keeper.setProcessEnvironment(ClientEnvironment());
    m_keeper.start(QStringLiteral("pacat"),
                   {QStringLiteral("--latency-msec=20"), QStringLiteral("/dev/zero")});
    QProcess settle;
    settle.setProcessEnvironment(ClientEnvironment());
    settle.start(QStringLiteral("pacat"), {QStringLiteral("--latency-msec=20")});
    if (!settle.waitForStarted(5000)) return false;
    settle.write(QByteArray(176400, '\0'));
    settle.closeWriteChannel();
    return settle.waitForFinished(10000) && settle.exitCode() == 0;
  }

  void Signal(int signal) const {
    if (m_pid > 0) ::kill(m_pid, signal);
  }

  // Streams playing on the server, the keeper's among them.
  int StreamCount() const {
    QProcess pactl;
    pactl.setProcessEnvironment(ClientEnvironment());
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000)) return -1;
    return int(pactl.readAllStandardOutput().trimmed().split('\n').size());
  }

 private:
  QString Socket() const { return m_dir.filePath(QStringLiteral("native")); }
  QProcessEnvironment ClientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), Server());
    return env;
  }
  void StopKeeper() {
    if (m_keeper.state() == QProcess::NotRunning) return;
    m_keeper.kill();
    m_keeper.waitForFinished(2000);
  }

  QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/chronolux-loss-XXXXXX")};
  QProcess m_keeper;
  qint64 m_pid = 0;
};

struct Reading {
  qint64 WallMs;
  qint32 Position;
};

// Reads the position every few milliseconds for `ms`.
void Watch(const MediaPlayer& player, const QElapsedTimer& wall, qint64 ms,
           std::vector<Reading>& readings) {
  const qint64 until = wall.elapsed() + ms;
  while (wall.elapsed() < until) {
    QTest::qWait(5);
    readings.push_back({wall.elapsed(), player.position()});
  }
}

// No reading runs ahead of the one before by more than the time between
// them and 50 ms, and none goes back.
::testing::AssertionResult NoJump(const std::vector<Reading>& readings) {
  for (std::size_t i = 1; i < readings.size(); ++i) {
    const qint64 moved = readings[i].Position - readings[i - 1].Position;
    const qint64 passed = readings[i].WallMs - readings[i - 1].WallMs;
    if (moved < 0 || moved > passed + 50)
      return ::testing::AssertionFailure()
             << "position went from " << readings[i - 1].Position << " to " << readings[i].Position
             << " in " << passed << " ms";
  }
  return ::testing::AssertionSuccess();
}

class SinkLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PrivatePulse::Usable()) GTEST_SKIP() << "needs root, pulseaudio, pacat and pactl";
    pulse = std::make_unique<PrivatePulse>();
    if (!pulse->Start()) GTEST_SKIP() << "the private sound server did not start";
    // Before Qt Multimedia connects: it connects once per process.
    qputenv("PULSE_SERVER", pulse->Server().toUtf8());
    ASSERT_TRUE(SinkOutput::deviceAvailable());
    player = std::make_unique<MediaPlayer>();
    player->setFileName(QString::fromStdString(Recording("pattern-44k-6s.wav")));
    player->open();
  }

  // Plays until the sink has played `ms`.
  void PlayThrough(qint32 ms) {
    player->play();
    ASSERT_TRUE(player->hasSoundOutput());
    QElapsedTimer limit;
    limit.start();
    while (player->position() < ms && limit.elapsed() < 5000) QTest::qWait(5);
    ASSERT_GE(player->position(), ms) << "the sink did not play";
  }

  std::unique_ptr<PrivatePulse> pulse;
  std::unique_ptr<MediaPlayer> player;
};

TEST_F(SinkLossTest, KilledServerLeavesPlaybackSilentFromTheSamePositionAndARestartedOneIsUsed) {
  QSignalSpy silence(player.get(), &MediaPlayer::noSoundOutput);
  QSignalSpy back(player.get(), &MediaPlayer::soundOutputBack);
  PlayThrough(800);
  QElapsedTimer wall;
  wall.start();
  std::vector<Reading> readings{{0, player->position()}};
  pulse->Signal(SIGKILL);
  Watch(*player, wall, 1200, readings);
  // Back soon: Qt's sound layer connects again once, 3 s after it lost the server.
  ASSERT_TRUE(pulse->Start());

  EXPECT_EQ(player->state(), MediaPlayer::State::Playing);
  EXPECT_FALSE(player->hasSoundOutput());
  ASSERT_EQ(silence.count(), 1);
  EXPECT_EQ(silence[0][0].toString(), kLostText);
  EXPECT_TRUE(NoJump(readings));
  // And on at the wall clock's pace, give or take the moment it took to see the loss.
  const qint64 moved = readings.back().Position - readings.front().Position;
  EXPECT_GE(moved, readings.back().WallMs - 100);
  EXPECT_LE(moved, readings.back().WallMs + 50);
  std::printf("killed at %d ms; %lld ms later the position had moved %lld ms\n",
              readings.front().Position, (long long)readings.back().WallMs, (long long)moved);

  // The server is back: the next play goes through it.
  QTest::qWait(int(std::max<qint64>(0, 4000 - wall.elapsed())));
  const int others = pulse->StreamCount();
  player->stop();
  PlayThrough(player->position() + 300);
  EXPECT_TRUE(player->hasSoundOutput());
  EXPECT_EQ(back.count(), 1);
  EXPECT_EQ(pulse->StreamCount(), others + 1);
  EXPECT_EQ(silence.count(), 1);
  player->stop();
}

TEST_F(SinkLossTest, HungServerIsLeftForTheSilentClockFromWhereItStoodAndUsedOnceItAnswers) {
  QSignalSpy silence(player.get(), &MediaPlayer::noSoundOutput);
  PlayThrough(800);
  QElapsedTimer wall;
  wall.start();
  std::vector<Reading> readings{{0, player->position()}};
  pulse->Signal(SIGSTOP);  // the stream stays, its time stands still
  Watch(*player, wall, 3500, readings);

  EXPECT_EQ(player->state(), MediaPlayer::State::Playing);
  EXPECT_FALSE(player->hasSoundOutput());
  ASSERT_EQ(silence.count(), 1);
  EXPECT_EQ(silence[0][0].toString(), kLostText);
  EXPECT_TRUE(NoJump(readings));
  // It stood still until the stall was seen (the longest run of one
  // position), then moved on with the wall clock.
  std::size_t runStart = 0;
  std::size_t longestStart = 0;
  std::size_t longestEnd = 0;
  for (std::size_t i = 1; i < readings.size(); ++i) {
    if (readings[i].Position != readings[runStart].Position) runStart = i;
    if (readings[i].WallMs - readings[runStart].WallMs >
        readings[longestEnd].WallMs - readings[longestStart].WallMs) {
      longestStart = runStart;
      longestEnd = i;
    }
  }
  const qint64 stoodStill = readings[longestEnd].WallMs - readings[longestStart].WallMs;
  EXPECT_GE(stoodStill, 1000);
  ASSERT_LT(longestEnd + 1, readings.size()) << "it never moved again";
  const Reading& resumed = readings[longestEnd + 1];
  EXPECT_GE(readings.back().Position - resumed.Position,
            readings.back().WallMs - resumed.WallMs - 100);
  std::printf("hung at %d ms: stood still at %d ms for %lld ms, then moved %d ms in %lld ms\n",
              readings.front().Position, readings[longestStart].Position, (long long)stoodStill,
              readings.back().Position - resumed.Position,
              (long long)(readings.back().WallMs - resumed.WallMs));

  // A new sink on a hung server would wait for it: while it hangs, the
  // next play stays silent.
  QSignalSpy back(player.get(), &MediaPlayer::soundOutputBack);
  player->stop();
  player->play();
  EXPECT_EQ(player->state(), MediaPlayer::State::Playing);
  EXPECT_FALSE(player->hasSoundOutput());
  EXPECT_EQ(silence.count(), 1);

  // Once it answers again, the next play goes through it.
  pulse->Signal(SIGCONT);
  QTest::qWait(300);
  const int others = pulse->StreamCount();
  player->stop();
  PlayThrough(player->position() + 300);
  EXPECT_TRUE(player->hasSoundOutput());
  EXPECT_EQ(back.count(), 1);
  // The stalled stream made way for the new one.
  EXPECT_EQ(pulse->StreamCount(), others);
  player->stop();
}

}  // namespace
