// The window over an event of several recordings: a split take offered
// whole when one part is opened, recordings chosen together placed by their
// clocks, playback and a key across the gap, the timeline naming each, a
// recording moved with undo, the event file reopened with a file gone, the
// waveform of all and the shutter sounds of all, a recording moved by the
// user on the timeline, the recording clock and the watch on every file.

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QUndoStack>

#include "BroadcastWav.h"
#include "Clicks.h"
#include "DemoEvent.h"
#include "EventFile.h"
#include "MainWindow.h"
#include "ShutterRun.h"
#include "Timeline.h"
#include "Waveform.h"
#include "WindowFixture.h"

namespace {

// `wav` (16-bit mono) with a 440 Hz tone from `fromMs` to `toMs`.
QByteArray WithBurst(QByteArray wav, int fromMs, int toMs, int rate = 8000) {
  auto* samples = reinterpret_cast<qint16*>(wav.data() + wav.indexOf("data") + 8);
  for (qint64 f = qint64(fromMs) * rate / 1000; f < qint64(toMs) * rate / 1000; ++f)
    samples[f] = qint16(20000 * std::sin(2 * M_PI * 440.0 * double(f) / rate));
  return wav;
}

// The part [fromMs, toMs) of a 16-bit mono WAV as one of its own.
QByteArray WavPart(const QByteArray& wav, int fromMs, int toMs) {
  const int rate = qFromLittleEndian<qint32>(wav.constData() + 24);
  const auto* samples = reinterpret_cast<const qint16*>(wav.constData() + wav.indexOf("data") + 8);
  const std::vector<std::int16_t> part(samples + qint64(fromMs) * rate / 1000,
                                       samples + qint64(toMs) * rate / 1000);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("part.wav"));
  QFile file(path);
  if (!WriteWav(path, rate, 1, part) || !file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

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

TEST_F(SeveralRecordingsWindow, TheWaveformOfEveryRecordingIsDrawnAtItsPlace) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<QString, QByteArray>> Files;
    std::vector<std::pair<int, int>> Bursts;  // on the event's time
    qint64 LengthMs;
  };
  const TCase cases[] = {
      {"placed by their clocks, with a gap",
       {{QStringLiteral("first.wav"),
         WithBurst(BroadcastWav(2000, "2024-06-15", "10:00:00"), 500, 800)},
        {QStringLiteral("second.wav"),
         WithBurst(BroadcastWav(2000, "2024-06-15", "10:00:06"), 1000, 1400)}},
       {{500, 800}, {7000, 7400}},
       8000},
      {"a take of three parts",
       {{QStringLiteral("ZOOM0002.WAV"), SilentWav(1000)},
        {QStringLiteral("ZOOM0002_0001.WAV"), WithBurst(SilentWav(1000), 200, 500)},
        {QStringLiteral("ZOOM0002_0002.WAV"), WithBurst(SilentWav(500), 100, 300)}},
       {{1200, 1500}, {2100, 2300}},
       2500},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QStringList paths;
    for (const auto& [name, bytes] : c.Files) {
      WriteFile(Path(name), bytes);
      paths << Path(name);
    }
    TTimeline* timeline = m_form->Timeline1;
    QSignalSpy done(timeline, &TTimeline::waveformFinished);
    m_dialogs->SeveralOpenAnswers.push_back(paths);
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts()[0].toStdString();
    ASSERT_EQ(m_form->Player().length(), c.LengthMs);
    ASSERT_TRUE(done.wait(20000));
    ASSERT_TRUE(timeline->waveformComplete());
    // Whole, and zoomed in on the last burst: loud inside each burst, and
    // silent (drawn, not missing) a bucket or more away, gaps included.
    const auto [lastFrom, lastTo] = c.Bursts.back();
    for (const double zoom : {1.0, 8.0}) {
      if (zoom > 1) timeline->zoomAround(timeline->columnOf((lastFrom + lastTo) / 2), zoom);
      int loud = 0;
      for (int x = 0; x < timeline->width(); ++x) {
        const double t0 = timeline->viewStartMs() + x * timeline->msPerPixel();
        const double t1 = t0 + timeline->msPerPixel();
        if (t1 > double(c.LengthMs)) break;
        bool inside = false, near = false;
        for (const auto& [from, to] : c.Bursts) {
          inside = inside || (t0 >= from + Waveform::BucketMs && t1 <= to - Waveform::BucketMs);
          near = near || (t1 > from - Waveform::BucketMs && t0 < to + Waveform::BucketMs);
        }
        const int peak = timeline->columnPeak(x);
        if (inside) {
          EXPECT_GE(peak, 150) << "zoom " << zoom << " at " << t0 << " ms";
          ++loud;
        } else if (!near) {
          EXPECT_EQ(peak, 0) << "zoom " << zoom << " at " << t0 << " ms";
        }
      }
      EXPECT_GT(loud, 0) << "zoom " << zoom;
    }
  }
}

TEST_F(SeveralRecordingsWindow, ShutterSoundsOfEveryRecordingCountAtTheirPlaces) {
  // The demo's recording cut in two at 11 s, between two clicks: end to end
  // they are the demo's recording again.
  const QString photos = Path(QStringLiteral("photos"));
  WriteDemoPhotos(photos);
  const QByteArray whole = DemoShutterWav();
  const QString a = Path(QStringLiteral("a.wav")), b = Path(QStringLiteral("b.wav"));
  WriteFile(a, WavPart(whole, 0, 11000));
  WriteFile(b, WavPart(whole, 11000, DemoLengthMs));
  m_form->OpenArguments({a, b, photos});
  ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts()[0].toStdString();
  ASSERT_EQ(Session().RecordingPlaces().size(), 2u);
  ASSERT_EQ(m_form->Player().length(), DemoLengthMs);
  ASSERT_EQ(Session().Sync().Photos.size(), std::size(DemoPhotos));

  const auto run = [&] {
    QSignalSpy done(&m_window->ShutterRun(), &TShutterRun::finished);
    Action("ShutterSyncAction")->trigger();
    EXPECT_TRUE(done.wait(60000));
  };
  const auto expectOnsets = [&](int shiftAfter11s) {
    const std::vector<int> moments = DemoShutterMoments();
    const std::vector<qint64>& onsets = m_form->Timeline1->onsets();
    ASSERT_EQ(onsets.size(), moments.size());
    for (std::size_t i = 0; i < moments.size(); ++i)
      EXPECT_NEAR(double(onsets[i]), moments[i] + (moments[i] > 11000 ? shiftAfter11s : 0), 10)
          << i;
  };
  run();
  expectOnsets(0);
  // Photos of both recordings are at their own clicks.
  for (std::size_t i = 0; i < std::size(DemoPhotos); ++i)
    EXPECT_NEAR(double(Session().Sync().PhotoPosition(i)), DemoShutterMs(i), 10) << i;

  // The second recording moved 4 s on: its clicks go with it.
  Session().MoveRecording(1, 15000);
  run();
  expectOnsets(4000);
}

// Its start typed (F2 at the playhead, or the span's context menu) or the
// span dragged with Shift: each one step to undo, the track bar and the
// timeline following, undo included.
TEST_F(SeveralRecordingsWindow, TheUserMovesARecordingByTypingOrDraggingAndUndoes) {
  m_dialogs->SeveralOpenAnswers.push_back(TwoClockedRecordings());
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_EQ(Session().RecordingPlaces().size(), 2u);
  TTimeline* timeline = m_form->Timeline1;
  QLineEdit* edit = timeline->spanStartEdit();
  ASSERT_NE(edit, nullptr);
  const auto expectSecondAt = [&](qint64 start) {
    EXPECT_EQ(Session().RecordingPlaces()[1].StartMs, start);
    EXPECT_EQ(m_form->Player().length(), start + 2000);
    EXPECT_EQ(m_form->TrackBar1->maximum(), start + 2000);
    ASSERT_EQ(timeline->spans().size(), 2u);
    EXPECT_EQ(timeline->spans()[1].StartMs, start);
    EXPECT_EQ(timeline->lengthMs(), start + 2000);
  };

  // F2 on the timeline with the playhead in the second recording.
  m_form->TrackBar1->setValue(7000);
  m_form->Timer1Timer();
  timeline->setFocus();
  QApplication::setActiveWindow(m_window.get());
  QTest::keyClick(timeline, Qt::Key_F2);
  ASSERT_TRUE(RunEventsUntil([&] { return edit->isVisible(); }));
  EXPECT_EQ(edit->text(), QStringLiteral("0:00:06.000"));
  // What is no time, or lies before the event, moves nothing.
  for (const char* wrong : {"soon", "-0:00:01"}) {
    edit->setText(QString::fromLatin1(wrong));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(edit->isVisible()) << wrong;
    expectSecondAt(6000);
  }
  // Esc leaves it as it was.
  edit->setText(QStringLiteral("0:00:20"));
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(edit->isVisible());
  expectSecondAt(6000);
  QTest::keyClick(timeline, Qt::Key_F2);
  ASSERT_TRUE(RunEventsUntil([&] { return edit->isVisible(); }));
  edit->setText(QStringLiteral("0:00:09.5"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(edit->isVisible());
  expectSecondAt(9500);
  Action("UndoAction")->trigger();
  expectSecondAt(6000);
  Action("RedoAction")->trigger();
  expectSecondAt(9500);
  Action("UndoAction")->trigger();

  // The context menu of the first recording names it and types its start.
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(timeline->columnOf(1000), 30),
                              timeline->mapToGlobal(QPoint(timeline->columnOf(1000), 30)));
  QApplication::sendEvent(timeline, &menuEvent);
  QMenu* menu = timeline->spanMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(RunEventsUntil([&] { return menu->isVisible(); }));
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_TRUE(menu->actions()[0]->text().contains(QStringLiteral("first.wav")));
  menu->actions()[0]->trigger();
  menu->close();
  ASSERT_TRUE(RunEventsUntil([&] { return edit->isVisible(); }));
  EXPECT_EQ(edit->text(), QStringLiteral("0:00:00.000"));
  QTest::keyClick(edit, Qt::Key_Escape);
  // Over the gap there is no recording to move.
  QContextMenuEvent gapEvent(QContextMenuEvent::Mouse, QPoint(timeline->columnOf(4000), 30),
                             timeline->mapToGlobal(QPoint(timeline->columnOf(4000), 30)));
  QApplication::sendEvent(timeline, &gapEvent);
  EXPECT_FALSE(menu->isVisible());

  // Dragged with Shift by 40 columns: it moves by what they span; a press
  // without Shift, or let go in place, seeks instead.
  const QPoint from(timeline->columnOf(7000), 30);
  const qint64 moved = std::llround(40 * timeline->msPerPixel());
  QTest::mousePress(timeline, Qt::LeftButton, {}, from);
  QTest::mouseMove(timeline, from + QPoint(40, 0));
  QTest::mouseRelease(timeline, Qt::LeftButton, {}, from + QPoint(40, 0));
  expectSecondAt(6000);
  QTest::mouseClick(timeline, Qt::LeftButton, Qt::ShiftModifier, from);
  expectSecondAt(6000);
  EXPECT_NEAR(m_form->Player().position(), 7000, 2 * timeline->msPerPixel());
  QTest::mousePress(timeline, Qt::LeftButton, Qt::ShiftModifier, from);
  QTest::mouseMove(timeline, from + QPoint(20, 0));
  QTest::mouseMove(timeline, from + QPoint(40, 0));
  QTest::mouseRelease(timeline, Qt::LeftButton, Qt::ShiftModifier, from + QPoint(40, 0));
  expectSecondAt(6000 + moved);
  Action("UndoAction")->trigger();
  expectSecondAt(6000);
}

// The clocks of an event of several: a file's time is that file's, not
// the event's start.
TEST_F(SeveralRecordingsWindow, TheRecordingClockIsTheFilesPlacedOnTheEventsTime) {
  // Guessed from the modification time, which a recorder sets where the
  // file ends: the end of the first file, not of the event.
  const QString a = WriteRecording(QStringLiteral("a.wav"), 2000);
  const QString b = WriteRecording(QStringLiteral("b.wav"), 1000);
  {
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 6, 15), QTime(10, 0, 2)),
                                 QFileDevice::FileModificationTime));
  }
  m_dialogs->OpenAnswers.push_back(a);
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  m_form->GuessRecordingStart();
  const std::optional<std::int64_t> alone = Session().Sync().Cameras.RecordingStartMs;
  ASSERT_TRUE(alone);
  m_dialogs->SeveralOpenAnswers.push_back({a, b});
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_EQ(m_form->Player().length(), 3000);
  m_form->GuessRecordingStart();
  EXPECT_EQ(Session().Sync().Cameras.RecordingStartMs, alone);

  // Read from a Broadcast WAV: the first recording moved 3 s into the
  // event puts the event's start 3 s before its clock.
  m_dialogs->SeveralOpenAnswers.push_back(TwoClockedRecordings());
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  const QDateTime clock(QDate(2024, 6, 15), QTime(10, 0));
  ASSERT_TRUE(RunEventsUntil([&] { return Session().RecordingStart().isValid(); }));
  EXPECT_EQ(Session().RecordingStart(), clock);
  Session().MoveRecording(0, 3000);
  ASSERT_TRUE(RunEventsUntil([&] { return Session().RecordingStart() == clock.addSecs(-3); }))
      << Session().RecordingStart().toString(Qt::ISODate).toStdString();
}

TEST_F(SeveralRecordingsWindow, AChangeToAnyFileOfTheEventStopsPlaybackNamingIt) {
  const QString a = WriteRecording(QStringLiteral("a.wav"), 2000);
  const QString b = WriteRecording(QStringLiteral("b.wav"), 2000);
  m_dialogs->SeveralOpenAnswers.push_back({a, b});
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_EQ(m_form->Player().length(), 4000);
  PlayTo(500);
  ASSERT_TRUE(QFile::resize(b, QFile(b).size() / 2));
  m_clock->advance(500);
  QTest::qWait(20);  // the message is queued behind the stop
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Stopped);
  ASSERT_EQ(ErrorTexts().size(), 1u);
  EXPECT_TRUE(ErrorTexts()[0].contains(QStringLiteral("b.wav changed")))
      << ErrorTexts()[0].toStdString();
}

}  // namespace
