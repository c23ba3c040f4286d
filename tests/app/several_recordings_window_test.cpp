// The window over an event of several recordings: a split take offered
// whole when one part is opened, recordings chosen together placed by their
// clocks, playback and a key across the gap, the timeline naming each, a
// recording moved with undo, the event file reopened with a file gone.

#include <QAction>
#include <QSettings>
#include <QUndoStack>

#include "BroadcastWav.h"
#include "Clicks.h"
#include "EventFile.h"
#include "MainWindow.h"
#include "Timeline.h"
#include "WindowFixture.h"

namespace {

class SeveralRecordingsWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The window takes the form as its own; the fixture lets go of it first.
    m_window = std::make_unique<TMainWindow>(
        std::unique_ptr<TForm1>(m_form.get()),
        std::make_unique<QSettings>(Path(QStringLiteral("habits.ini")), QSettings::IniFormat));
    m_window->show();
  }
  void TearDown() override {
    m_form.release();
    m_window.reset();
    WindowTest::TearDown();
  }
  QAction* Action(const char* name) const {
    return m_window->findChild<QAction*>(QString::fromLatin1(name));
  }
  TSession& Session() const { return m_form->Session(); }

  // Two Broadcast WAVs of 2 s, the second starting 6 s after the first.
  QStringList TwoClockedRecordings() {
    const QString first = Path(QStringLiteral("first.wav"));
    const QString second = Path(QStringLiteral("second.wav"));
    WriteFile(first, BroadcastWav(2000, "2024-06-15", "10:00:00"));
    WriteFile(second, BroadcastWav(2000, "2024-06-15", "10:00:06"));
    return {first, second};
  }

  std::unique_ptr<TMainWindow> m_window;
};

TEST_F(SeveralRecordingsWindow, OnePartOfASplitTakeOffersTheWholeTake) {
  // 1 s, 1 s and 0.5 s at 8 kHz.
  for (const auto& [name, ms] :
       {std::pair{"ZOOM0001.WAV", 1000}, std::pair{"ZOOM0001_0001.WAV", 1000},
        std::pair{"ZOOM0001_0002.WAV", 500}})
    WriteFile(Path(QString::fromLatin1(name)), SilentWav(ms));
  m_dialogs->QuestionAnswer = true;
  m_dialogs->OpenAnswers.push_back(Path(QStringLiteral("ZOOM0001_0001.WAV")));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_FALSE(m_dialogs->Questions.empty());
  EXPECT_TRUE(m_dialogs->Questions[0].contains(QStringLiteral("one of 3 files of a take")))
      << m_dialogs->Questions[0].toStdString();
  EXPECT_TRUE(ErrorTexts().empty());
  ASSERT_EQ(Session().Recordings().Recordings.size(), 1u);
  EXPECT_EQ(Session().Recordings().Recordings[0].Files.size(), 3u);
  EXPECT_EQ(m_form->Player().length(), 2500);
  EXPECT_EQ(m_form->TrackBar1->maximum(), 2500);
  // One recording: one span, named after its first part.
  ASSERT_EQ(m_form->Timeline1->spans().size(), 1u);
  EXPECT_EQ(m_form->Timeline1->spans()[0].Name, QStringLiteral("ZOOM0001.WAV"));
  EXPECT_EQ(m_form->Timeline1->spans()[0].LengthMs, 2500);

  // Declined, the one file opens alone.
  m_dialogs->QuestionAnswer = false;
  m_dialogs->OpenAnswers.push_back(Path(QStringLiteral("ZOOM0001_0002.WAV")));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  EXPECT_EQ(m_form->Player().length(), 500);
  EXPECT_EQ(Session().Recordings().Recordings[0].Files.size(), 1u);
}

TEST_F(SeveralRecordingsWindow, RecordingsChosenTogetherPlayAcrossTheGapAndAKeySkipsIt) {
  m_dialogs->SeveralOpenAnswers.push_back(TwoClockedRecordings());
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts()[0].toStdString();
  ASSERT_EQ(Session().RecordingPlaces().size(), 2u);
  EXPECT_EQ(Session().RecordingPlaces()[1].StartMs, 6000);
  EXPECT_EQ(m_form->Player().length(), 8000);
  const std::vector<TTimelineSpan>& spans = m_form->Timeline1->spans();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1].Name, QStringLiteral("second.wav"));
  EXPECT_EQ(spans[1].StartMs, 6000);

  // Playback runs on through the silent gap into the second recording.
  PlayTo(1500);
  PlayTo(4000);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  PlayTo(7000);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  m_form->Player().pause();

  m_form->TrackBar1->setValue(500);
  QAction* next = m_form->findChild<QAction*>(QStringLiteral("NextRecording"));
  ASSERT_NE(next, nullptr);
  next->trigger();
  EXPECT_EQ(m_form->Player().position(), 6000);
  next->trigger();  // none after the last: it stays
  EXPECT_EQ(m_form->Player().position(), 6000);
}

TEST_F(SeveralRecordingsWindow, AMovedRecordingIsUndoneAndTheEventKeepsItsPlaces) {
  m_dialogs->SeveralOpenAnswers.push_back(TwoClockedRecordings());
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_EQ(Session().RecordingPlaces().size(), 2u);
  Session().MoveRecording(1, 9000);
  EXPECT_EQ(Session().RecordingPlaces()[1].StartMs, 9000);
  EXPECT_EQ(m_form->Player().length(), 11000);
  Action("UndoAction")->trigger();
  EXPECT_EQ(Session().RecordingPlaces()[1].StartMs, 6000);
  EXPECT_EQ(m_form->Player().length(), 8000);
  Action("RedoAction")->trigger();
  EXPECT_EQ(Session().RecordingPlaces()[1].StartMs, 9000);

  const QString eventPath = Path(QStringLiteral("day.chronolux"));
  Session().SaveEventAs(eventPath);
  const TEvent saved = ReadEventFile(eventPath);
  ASSERT_EQ(saved.Recordings.size(), 2u);
  EXPECT_EQ(saved.Recordings[1].StartMs, 9000);

  // The second file gone: the first plays, the event names the other and
  // keeps it.
  QFile::remove(Path(QStringLiteral("second.wav")));
  m_dialogs->OpenAnswers.push_back(eventPath);
  m_form->OpenEventFile(eventPath);
  EXPECT_TRUE(m_form->Player().isOpen());
  EXPECT_EQ(Session().RecordingPlaces().size(), 1u);
  EXPECT_TRUE(Session().EventNotice().contains(QStringLiteral("second.wav")))
      << Session().EventNotice().toStdString();
  EXPECT_EQ(Session().CurrentEvent().Recordings.size(), 2u);
}

TEST_F(SeveralRecordingsWindow, ARecordingAddedFollowsOrGoesByItsClock) {
  const QStringList clocked = TwoClockedRecordings();
  m_dialogs->OpenAnswers.push_back(clocked[0]);
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_EQ(m_form->Player().length(), 2000);
  m_dialogs->OpenAnswers.push_back(clocked[1]);
  Action("AddRecordingAction")->trigger();
  ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts()[0].toStdString();
  ASSERT_EQ(Session().RecordingPlaces().size(), 2u);
  EXPECT_EQ(Session().RecordingPlaces()[1].StartMs, 6000);
  // Without a clock: right after the end.
  m_dialogs->OpenAnswers.push_back(WriteRecording(QStringLiteral("plain.wav"), 1000));
  Action("AddRecordingAction")->trigger();
  ASSERT_EQ(Session().RecordingPlaces().size(), 3u);
  EXPECT_EQ(Session().RecordingPlaces()[2].StartMs, 8000);
  EXPECT_EQ(m_form->Player().length(), 9000);
  // A file that is no recording is refused by name; the event stays.
  WriteFile(Path(QStringLiteral("notes.wav")), QByteArray("not a recording"));
  m_dialogs->OpenAnswers.push_back(Path(QStringLiteral("notes.wav")));
  Action("AddRecordingAction")->trigger();
  ASSERT_FALSE(ErrorTexts().empty());
  EXPECT_TRUE(ErrorTexts().back().contains(QStringLiteral("notes.wav")));
  EXPECT_EQ(Session().RecordingPlaces().size(), 3u);
}

}  // namespace
