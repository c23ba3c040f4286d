// The whole mission on the demo event: the recording and the photos of its
// two cameras opened through "Open sound...", one photo of each camera tied
// to its moment (the second camera's clock is 83 s wrong), the recording
// played through with the photos following, and a photo click that moves
// the recording. Runs on an event built as the demo is (its photos and a
// silent recording of its length) and, when CHRONOLUX_DEMO_DIR names a
// folder made by scripts/make-demo.sh, on that demo with its spoken cues.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "BroadcastWav.h"
#include "DemoEvent.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"
#include "ShutterRun.h"
#include "Timeline.h"
#include "WindowFixture.h"

namespace {

constexpr std::size_t PhotoCount = std::size(DemoPhotos);
constexpr std::size_t SyncPhoto = 2;       // "photo three"
constexpr std::size_t PhoneSyncPhoto = 0;  // "phone one"

// Both cameras' photos in the order of their moments (ties never occur).
std::vector<TDemoPhoto> AllShots() {
  std::vector<TDemoPhoto> shots(std::begin(DemoPhotos), std::end(DemoPhotos));
  shots.insert(shots.end(), std::begin(DemoPhonePhotos), std::end(DemoPhonePhotos));
  std::sort(shots.begin(), shots.end(),
            [](const TDemoPhoto& a, const TDemoPhoto& b) { return a.AtMs < b.AtMs; });
  return shots;
}

// The row of a photo once both cameras are synchronised.
int RowOf(const char* fileName) {
  const std::vector<TDemoPhoto> shots = AllShots();
  for (std::size_t i = 0; i < shots.size(); ++i)
    if (std::string_view(shots[i].FileName) == fileName) return int(i);
  return -1;
}

class DemoEventTest : public WindowTest {
 protected:
  // The demo's photo that is on screen, told by the colour of its corner,
  // as its row once both cameras are synchronised; -1 for none.
  int ShownPhoto() const {
    SettlePhotos();
    const QImage& picture = m_form->Image1->Picture();
    if (picture.isNull()) return -1;
    const QRgb corner = picture.pixel(8, 8);
    const std::vector<TDemoPhoto> shots = AllShots();
    for (std::size_t i = 0; i < shots.size(); ++i)
      if (SameColour(corner, shots[i].Colour)) return int(i);
    return -1;
  }

  // The photo due at `position` once both cameras are tied to the
  // recording: the last one whose moment, less the 250 ms lead, lies
  // strictly before.
  static int DueAt(std::int32_t position) {
    int due = 0;
    const std::vector<TDemoPhoto> shots = AllShots();
    for (std::size_t i = 0; i < shots.size(); ++i)
      if (shots[i].AtMs - TSyncState::WorldTimeLeadMs < position) due = int(i);
    return due;
  }
  static_assert(DemoPhotos[0].AtMs > TSyncState::WorldTimeLeadMs, "photo one is due after 0");

  // Plays on to about `target` (a frame may round a millisecond away) and
  // lets the poll run; the position reached.
  std::int32_t PlayTo(std::int32_t target) {
    if (m_form->Player().state() != MediaPlayer::State::Playing) m_form->Player().play();
    m_clock->advance(target - m_form->Player().position());
    m_form->Timer1Timer();
    SettlePhotos();
    return m_form->Player().position();
  }

  void ExpectFollowingAt(std::int32_t target) {
    const std::int32_t position = PlayTo(target);
    ASSERT_LE(std::abs(position - target), 1) << target;
    const int due = DueAt(position);
    EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), due) << "at " << position;
    EXPECT_EQ(ShownPhoto(), due) << "at " << position;
  }

  // Open, synchronise, play through, click: `folder` holds event.wav and
  // the photos.
  void RunEvent(const QString& folder) {
    const QString recording = QDir(folder).filePath(QStringLiteral("event.wav"));
    m_dialogs->OpenAnswers.push_back(recording);
    m_dialogs->QuestionAnswer = true;
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    ASSERT_TRUE(m_form->Player().isOpen());
    ASSERT_LT(m_form->Player().length(), 30000);
    ASSERT_GE(m_form->Player().length(), DemoLengthMs - 1);

    // The photos in the order of their clocks, the camera's first: the
    // phone's clock is 83 s ahead. Each has its time, the phone's to the ms.
    const std::size_t phoneCount = std::size(DemoPhonePhotos);
    ASSERT_EQ(m_form->Session().Sync().Photos.size(), PhotoCount + phoneCount);
    for (std::size_t i = 0; i < PhotoCount + phoneCount; ++i) {
      const tpic& photo = m_form->Session().Sync().Photos[i];
      const bool phone = i >= PhotoCount;
      const TDemoPhoto& shot = phone ? DemoPhonePhotos[i - PhotoCount] : DemoPhotos[i];
      EXPECT_EQ(std::filesystem::path(photo.FileName).filename().string(), shot.FileName);
      EXPECT_EQ(DateTimeToMs(photo.ShotTime),
                DateTimeToMs(At(2024, 6, 15, 14, 30)) + shot.AtMs + (phone ? DemoPhoneAheadMs : 0));
      EXPECT_EQ(CellText(*m_form, int(i), 2), phone
                                                  ? QStringLiteral("Chronolux Demo phone #PH-0001")
                                                  : QStringLiteral("Chronolux Demo event"));
    }

    // The user picks photo three, finds the moment its cue is heard and ties
    // the two together; the phone goes with the camera, 83 s off.
    ClickRow(int(SyncPhoto));
    m_form->TrackBar1->setValue(DemoPhotos[SyncPhoto].AtMs);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(m_form->CheckBox1->isChecked());
    EXPECT_EQ(m_form->Session().Sync().TimeOrigin,
              m_form->Session().Sync().Photos[SyncPhoto].ShotTime);
    EXPECT_EQ(m_form->Session().Sync().TimeShift, DemoPhotos[SyncPhoto].AtMs);
    EXPECT_EQ(m_form->Session().Sync().PhotoPosition(PhotoCount + PhoneSyncPhoto),
              DemoPhonePhotos[PhoneSyncPhoto].AtMs + DemoPhoneAheadMs);
    // Then "phone one" and its cue, following off while looking for it: the
    // phone's photos take their places. (The row is picked by keyboard: it
    // may lie below the list's visible part.)
    m_form->CheckBox1->setChecked(false);
    m_form->ValueListEditor1->SetCurrentCell(int(PhotoCount + PhoneSyncPhoto), 0);
    m_form->TrackBar1->setValue(DemoPhonePhotos[PhoneSyncPhoto].AtMs);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(),
              RowOf(DemoPhonePhotos[PhoneSyncPhoto].FileName));
    const std::vector<TDemoPhoto> shots = AllShots();
    for (std::size_t i = 0; i < shots.size(); ++i) {
      EXPECT_EQ(
          std::filesystem::path(m_form->Session().Sync().Photos[i].FileName).filename().string(),
          shots[i].FileName);
      EXPECT_EQ(m_form->Session().Sync().PhotoPosition(i), shots[i].AtMs) << shots[i].FileName;
    }

    // From the start, every photo comes up a quarter second before its
    // moment: a millisecond before that the previous one is still shown, a
    // millisecond after it is there. (Exactly at 250 ms the wall-clock time
    // equals the photo's, up to the rounding of the day fractions.)
    m_form->TrackBar1->setValue(0);
    EXPECT_EQ(ShownPhoto(), 0);
    m_clock->setCapture(true);
    // Playing goes forward only: the moments of all photos, in order.
    std::vector<std::int32_t> targets;
    for (const TDemoPhoto& photo : shots)
      targets.insert(targets.end(), {photo.AtMs - 251, photo.AtMs - 249, photo.AtMs + 200});
    std::sort(targets.begin(), targets.end());
    for (const std::int32_t target : targets) ExpectFollowingAt(target);
    // The wall clock beside the recording's own: the clock of the camera
    // synchronised first.
    const std::int32_t position = PlayTo(DemoPhotos[PhotoCount - 1].AtMs + 1000);
    EXPECT_EQ(m_form->l_timewrld->text(),
              m_form->Regional().FormatTime(At(2024, 6, 15, 14, 30) + (position + 250) / MsPerDay));
    // On to the end, where the recording stops by itself.
    PlayTo(DemoLengthMs + 2000);
    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Stopped);
    EXPECT_EQ(ShownPhoto(), int(shots.size() - 1));
    m_clock->setCapture(false);

    // A click on photo two moves the recording to its moment.
    const int two = RowOf(DemoPhotos[1].FileName);
    ClickRow(two);
    EXPECT_EQ(m_form->Player().position(), DemoPhotos[1].AtMs);
    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Stopped);
    EXPECT_EQ(m_form->TrackBar1->value(), DemoPhotos[1].AtMs);
    EXPECT_EQ(ShownPhoto(), two);
    EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), two);
    EXPECT_TRUE(m_dialogs->Errors.empty());
  }

  // Opens the event in `folder` (copied, so that no event saved beside it
  // is restored) and runs "Synchronise by shutter sounds": with no
  // synchronisation made, it sets both cameras unasked, and every photo then
  // comes up at its own click, within 10 ms, the camera's that writes whole
  // seconds as well as the phone's that writes sub-seconds. Without a voice
  // over them, each shutter is shown on the timeline where it sounds.
  void SynchroniseByShutters(const QString& folder, bool voiced) {
    if (QDir(folder) != QDir(m_dir.path())) {
      for (const QString& name :
           QDir(folder).entryList({QStringLiteral("*.wav"), QStringLiteral("*.JPG")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(folder).filePath(name), Path(name))) << name.toStdString();
    }
    m_dialogs->OpenAnswers.push_back(Path(QStringLiteral("event.wav")));
    m_dialogs->QuestionAnswer = true;
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    ASSERT_EQ(m_form->Session().Sync().Photos.size(), PhotoCount + std::size(DemoPhonePhotos));
    ASSERT_EQ(m_dialogs->Questions.size(), 1u);  // the folder's photos

    // Wired as the main window wires it.
    TShutterRun run(m_form->Session());
    QObject::connect(&run, &TShutterRun::offsetsApplied, m_form.get(), &TForm1::CamerasChanged);
    QObject::connect(&run, &TShutterRun::onsetsFound, m_form.get(), &TForm1::ShowOnsets);
    QSignalSpy done(&run, &TShutterRun::finished);
    run.Start();
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(run.Summary().count(QStringLiteral("synchronised")), 2)
        << run.Summary().toStdString();
    EXPECT_EQ(m_dialogs->Questions.size(), 1u);
    EXPECT_TRUE(m_dialogs->Errors.empty());
    EXPECT_TRUE(m_form->Session().Sync().Following);
    const TCameraSet& cameras = m_form->Session().Sync().Cameras;
    ASSERT_EQ(cameras.Cameras.size(), 2u);
    for (std::size_t c = 0; c < cameras.Cameras.size(); ++c) {
      EXPECT_EQ(cameras.Cameras[c].Source, TOffsetSource::Detected) << cameras.Cameras[c].Name;
      EXPECT_EQ(cameras.HowSet(c), "by shutter sounds");
    }
    const std::vector<TDemoPhoto> shots = AllShots();
    for (std::size_t i = 0; i < m_form->Session().Sync().Photos.size(); ++i) {
      const std::string name =
          std::filesystem::path(m_form->Session().Sync().Photos[i].FileName).filename().string();
      const auto shot = std::find_if(shots.begin(), shots.end(),
                                     [&](const TDemoPhoto& s) { return s.FileName == name; });
      ASSERT_NE(shot, shots.end()) << name;
      // Each photo at its own click: the camera's within the second its
      // time names, the phone's at the moment its time names.
      int click = shot->AtMs;
      for (std::size_t k = 0; k < std::size(DemoPhotos); ++k)
        if (name == DemoPhotos[k].FileName) click = DemoShutterMs(k);
      EXPECT_NEAR(double(m_form->Session().Sync().PhotoPosition(i)), click, 10) << name;
      EXPECT_TRUE(m_form->Session().Sync().Photos[i].ShutterMs) << name;
    }
    const auto& onsets = m_form->Timeline1->onsets();
    for (const int moment : DemoShutterMoments()) {
      if (voiced) break;
      EXPECT_TRUE(std::any_of(onsets.begin(), onsets.end(),
                              [&](qint64 at) { return std::abs(at - moment) <= 5; }))
          << "no onset shown at the shutter at " << moment << " ms";
    }
  }

  // The mean square of the samples heard between two moments.
  double Power(int fromMs, int toMs, double framesPerMs) const {
    const std::vector<qint16>& heard = m_clock->captured();
    const auto from = std::size_t(fromMs * framesPerMs);
    const auto to = std::min(heard.size(), std::size_t(toMs * framesPerMs));
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(heard[i]) * heard[i];
    return to > from ? sum / double(to - from) : 0;
  }
};

TEST_F(DemoEventTest, EventBuiltAsTheDemoIsFollowsItsRecording) {
  WriteDemoPhotos(m_dir.path());
  WriteDemoPhonePhotos(m_dir.path());
  WriteRecording(QStringLiteral("event.wav"), DemoLengthMs);
  RunEvent(m_dir.path());
}

TEST_F(DemoEventTest, EventBuiltAsTheDemoIsSynchronisesByItsShutters) {
  WriteDemoPhotos(m_dir.path());
  WriteDemoPhonePhotos(m_dir.path());
  WriteFile(Path(QStringLiteral("event.wav")), DemoShutterWav());
  SynchroniseByShutters(m_dir.path(), false);
}

TEST_F(DemoEventTest, RecordedDemoSynchronisesByItsShutters) {
  const char* folder = std::getenv("CHRONOLUX_DEMO_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "CHRONOLUX_DEMO_DIR names no demo folder";
  SynchroniseByShutters(QString::fromLocal8Bit(folder), true);
}

TEST_F(DemoEventTest, RecordedDemoSpeaksEachCueAtItsPhotosMoment) {
  const char* folder = std::getenv("CHRONOLUX_DEMO_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "CHRONOLUX_DEMO_DIR names no demo folder";
  RunEvent(QString::fromLocal8Bit(folder));
  if (HasFatalFailure()) return;

  // The recording was heard whole, from 0 to its end, in one channel.
  const double framesPerMs = double(m_clock->captured().size()) / m_form->Player().length();
  ASSERT_GT(framesPerMs, 7.9);
  // Quiet just before each moment, a voice just after it.
  for (const TDemoPhoto& photo : DemoPhotos) {
    const double before = Power(photo.AtMs - 600, photo.AtMs - 20, framesPerMs);
    const double after = Power(photo.AtMs + 20, photo.AtMs + 600, framesPerMs);
    EXPECT_LT(before, 1000.0) << photo.Cue;
    EXPECT_GT(after, 100 * std::max(before, 1.0)) << photo.Cue;
  }
}

}  // namespace

namespace {

// A recorder that writes its start time (a Broadcast WAV's origination):
// the photos have their places at once, before any synchronisation, and
// the first synchronisation of a camera then takes over from it.
TEST_F(DemoEventTest, RecordingsOwnClockIsTheFirstGuess) {
  WriteDemoPhotos(m_dir.path());
  WriteDemoPhonePhotos(m_dir.path());
  const QString recording = QDir(m_dir.path()).filePath(QStringLiteral("event.wav"));
  WriteFile(recording, BroadcastWav(DemoLengthMs, "2024-06-15", "14:30:00"));
  m_dialogs->OpenAnswers.push_back(recording);
  m_dialogs->QuestionAnswer = true;
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_TRUE(RunEventsUntil([&] { return m_form->CheckBox1->isChecked(); }));
  EXPECT_EQ(m_form->Session().RecordingStart(), QDateTime(QDate(2024, 6, 15), QTime(14, 30)));
  const TSyncState& sync = m_form->Session().Sync();
  for (std::size_t i = 0; i < sync.Photos.size(); ++i) {
    const std::string name = std::filesystem::path(sync.Photos[i].FileName).filename().string();
    const bool phone = name.rfind("PXL", 0) == 0;
    const std::vector<TDemoPhoto> shots = AllShots();
    const auto shot = std::find_if(shots.begin(), shots.end(),
                                   [&](const TDemoPhoto& s) { return s.FileName == name; });
    ASSERT_NE(shot, shots.end()) << name;
    EXPECT_EQ(sync.PhotoPosition(i), shot->AtMs + (phone ? DemoPhoneAheadMs : 0)) << name;
    EXPECT_EQ(sync.Cameras.HowSet(std::size_t(sync.CameraOf(i))), "from the recording's clock");
  }
  // Following works at once: photo four shows at its moment.
  PlayTo(DemoPhotos[3].AtMs - 200);
  EXPECT_EQ(ShownPhoto(), RowOf(DemoPhotos[3].FileName));
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

}  // namespace
