// The whole mission on the demo event: the recording and the photos opened
// through "Open sound...", one photo tied to its moment, the recording
// played through with the photos following, and a photo click that moves
// the recording. Runs on an event built as the demo is (its photos and a
// silent recording of its length) and, when CHRONOLUX_DEMO_DIR names a
// folder made by scripts/make-demo.sh, on that demo with its spoken cues.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "DemoEvent.h"
#include "PhotoCatalogue.h"
#include "WindowFixture.h"

namespace {

constexpr std::size_t PhotoCount = std::size(DemoPhotos);
constexpr std::size_t SyncPhoto = 2;  // "photo three"

class DemoEventTest : public WindowTest {
 protected:
  // The demo's photo that is on screen, told by the colour of its corner;
  // -1 for none.
  int ShownPhoto() const {
    SettlePhotos();
    const QImage& picture = m_form->Image1->Picture();
    if (picture.isNull()) return -1;
    const QRgb corner = picture.pixel(8, 8);
    for (std::size_t i = 0; i < PhotoCount; ++i)
      if (SameColour(corner, DemoPhotos[i].Colour)) return int(i);
    return -1;
  }

  // The photo due at `position` once photo three is tied to its moment:
  // the last one whose moment, less the 250 ms lead, lies strictly before.
  static int DueAt(std::int32_t position) {
    int due = 0;
    for (std::size_t i = 0; i < PhotoCount; ++i)
      if (DemoPhotos[i].AtMs - TSyncState::WorldTimeLeadMs < position) due = int(i);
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
    EXPECT_EQ(m_form->ValueListEditor1->currentRow(), due) << "at " << position;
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

    // The photos in the order taken, each with its moment's time.
    ASSERT_EQ(m_form->Sync.Photos.size(), PhotoCount);
    for (std::size_t i = 0; i < PhotoCount; ++i) {
      const tpic& photo = m_form->Sync.Photos[i];
      EXPECT_EQ(std::filesystem::path(photo.FileName).filename().string(), DemoPhotos[i].FileName);
      EXPECT_EQ(photo.ShotTime, At(2024, 6, 15, 14, 30, DemoPhotos[i].AtMs / 1000));
      EXPECT_EQ(m_form->ValueListEditor1->item(int(i), 1)->text(),
                m_form->Regional().FormatDateTime(photo.ShotTime));
    }

    // The user picks photo three, finds the moment its cue is heard and ties
    // the two together.
    ClickRow(int(SyncPhoto));
    EXPECT_EQ(ShownPhoto(), int(SyncPhoto));
    m_form->TrackBar1->setValue(DemoPhotos[SyncPhoto].AtMs);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(m_form->CheckBox1->isChecked());
    EXPECT_EQ(m_form->Sync.TimeOrigin, m_form->Sync.Photos[SyncPhoto].ShotTime);
    EXPECT_EQ(m_form->Sync.TimeShift, DemoPhotos[SyncPhoto].AtMs);

    // From the start, every photo comes up a quarter second before its
    // moment: a millisecond before that the previous one is still shown, a
    // millisecond after it is there. (Exactly at 250 ms the wall-clock time
    // equals the photo's, up to the rounding of the day fractions.)
    m_form->TrackBar1->setValue(0);
    EXPECT_EQ(ShownPhoto(), 0);
    m_clock->setCapture(true);
    for (const TDemoPhoto& photo : DemoPhotos) {
      ExpectFollowingAt(photo.AtMs - 251);
      ExpectFollowingAt(photo.AtMs - 249);
      ExpectFollowingAt(photo.AtMs + 600);
    }
    // The wall clock beside the recording's own.
    const std::int32_t position = PlayTo(DemoPhotos[PhotoCount - 1].AtMs + 1000);
    EXPECT_EQ(m_form->l_timewrld->text(),
              m_form->Regional().FormatTime(m_form->Sync.TimeOrigin +
                                            (position - m_form->Sync.TimeShift + 250) / MsPerDay));
    // On to the end, where the recording stops by itself.
    PlayTo(DemoLengthMs + 2000);
    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Stopped);
    EXPECT_EQ(ShownPhoto(), int(PhotoCount - 1));
    m_clock->setCapture(false);

    // A click on photo two moves the recording to its moment.
    ClickRow(1);
    EXPECT_EQ(m_form->Player().position(), DemoPhotos[1].AtMs);
    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Stopped);
    EXPECT_EQ(m_form->TrackBar1->value(), DemoPhotos[1].AtMs);
    EXPECT_EQ(ShownPhoto(), 1);
    EXPECT_EQ(m_form->ValueListEditor1->currentRow(), 1);
    EXPECT_TRUE(m_dialogs->Errors.empty());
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
  WriteRecording(QStringLiteral("event.wav"), DemoLengthMs);
  RunEvent(m_dir.path());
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
