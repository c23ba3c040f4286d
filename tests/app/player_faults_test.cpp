// The window when the player loses its sound output or its recording.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <functional>

#include "WindowFixture.h"

namespace {

TEST_F(WindowTest, LostSoundOutputIsShownUnderTheTrackBarUntilItIsBack) {
  OpenRecording(5000);
  m_form->Player().play();
  m_clock->advance(500);
  m_clock->failNow();
  QTest::qWait(50);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  EXPECT_FALSE(m_form->SoundStatus->isHidden());
  EXPECT_EQ(m_form->SoundStatus->text(),
            QStringLiteral("Sound output lost: the recording plays silently"));
  // In the strip under the track bar, left of its caption, whole.
  EXPECT_EQ(m_form->SoundStatus->parentWidget(), m_form->Panel2);
  const int textRight =
      m_form->SoundStatus->x() +
      QFontMetrics(m_form->SoundStatus->font()).horizontalAdvance(m_form->SoundStatus->text());
  const int captionLeft =
      (m_form->Panel2->width() - QFontMetrics(m_form->Panel2Caption->font())
                                     .horizontalAdvance(m_form->Panel2Caption->text())) /
      2;
  EXPECT_LT(textRight, captionLeft);
  EXPECT_LE(textRight, m_form->SoundStatus->geometry().right());
  EXPECT_TRUE(m_dialogs->Errors.empty());  // said in passing, no box

  m_form->Player().stop();
  m_form->Player().play();  // the output is back
  EXPECT_TRUE(m_clock->isRunning());
  EXPECT_TRUE(m_form->SoundStatus->isHidden());
  m_form->Player().stop();
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

// Three photos ten seconds apart, tied to the recording and followed.
class RecordingFaultTest : public SyncedWindowTest {
 protected:
  void SetUp() override {
    SyncedWindowTest::SetUp();
    Synchronise();
  }
};

struct RecordingFault {
  const char* Name;
  bool WhilePlaying;
  std::function<void(const QString& path)> Apply;
};

TEST_F(RecordingFaultTest, ChangedRecordingStopsWithOneMessageAndThePhotosAndSyncStay) {
  const RecordingFault faults[] = {
      {"cut to half while playing", true,
       [](const QString& p) { ASSERT_TRUE(QFile::resize(p, QFile(p).size() / 2)); }},
      {"written over while stopped", false,
       [](const QString& p) { WriteFile(p, SilentWav(3000, 16000)); }},
  };
  const QString path = Path(QStringLiteral("take.wav"));
  for (const RecordingFault& fault : faults) {
    SCOPED_TRACE(fault.Name);
    if (fault.Name != faults[0].Name) {
      // A fresh copy of the recording, opened again: the tie to the photos stays.
      WriteFile(path, SilentWav(60000));
      m_form->Player().open();
      m_dialogs->Errors.clear();
    }
    PlayTo(12000);
    ASSERT_TRUE(SameColour(ShownColour(), Green));
    if (!fault.WhilePlaying) m_form->Player().stop();
    const TSyncState before = m_form->Session().Sync();
    const int rows = m_form->ValueListEditor1->RowCount();

    fault.Apply(path);
    if (fault.WhilePlaying)
      m_clock->advance(1000);
    else
      m_form->Player().play();
    QTest::qWait(20);  // the message is queued behind the stop

    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Stopped);
    EXPECT_EQ(m_form->Player().position(), 12000);
    EXPECT_EQ(m_form->TrackBar1->value(), 12000);
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_TRUE(ErrorTexts()[0].contains(QStringLiteral("take.wav")))
        << ErrorTexts()[0].toStdString();
    EXPECT_TRUE(ErrorTexts()[0].contains(QStringLiteral("changed")))
        << ErrorTexts()[0].toStdString();
    EXPECT_TRUE(m_form->SoundStatus->isHidden());
    // The photos, their list and the synchronisation are as they were.
    EXPECT_EQ(m_form->Session().Sync().Photos.size(), before.Photos.size());
    EXPECT_EQ(m_form->Session().Sync().TimeOrigin, before.TimeOrigin);
    EXPECT_EQ(m_form->Session().Sync().TimeShift, before.TimeShift);
    EXPECT_TRUE(m_form->CheckBox1->isChecked());
    EXPECT_EQ(m_form->ValueListEditor1->RowCount(), rows);
    EXPECT_TRUE(SameColour(ShownColour(), Green));

    // The track bar still moves through the photos; the poll says nothing more.
    m_form->TrackBar1->setValue(22000);
    m_form->Timer1Timer();
    EXPECT_EQ(m_form->Player().position(), 22000);
    EXPECT_TRUE(SameColour(ShownColour(), Blue));
    QTest::qWait(100);
    m_form->Timer1Timer();
    EXPECT_EQ(ErrorTexts().size(), 1u);
  }
}

}  // namespace
