#include "Timeline.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QUndoStack>
#include <QWheelEvent>
#include <cmath>
#include <map>

#include "CamerasPanel.h"
#include "MainWindow.h"
#include "Waveform.h"
#include "WaveformCache.h"
#include "WindowFixture.h"

namespace {

// A mono 16-bit WAV of silence with a 440 Hz tone of `amplitude` over
// [burstFromMs, burstToMs).
QByteArray ToneBurstWav(int lengthMs, int burstFromMs, int burstToMs, int amplitude = 20000,
                        int rate = 8000) {
  QByteArray bytes = SilentWav(lengthMs, rate);
  auto* samples = reinterpret_cast<qint16*>(bytes.data() + 44);
  for (qint64 f = qint64(burstFromMs) * rate / 1000; f < qint64(burstToMs) * rate / 1000; ++f)
    samples[f] = qint16(amplitude * std::sin(2 * M_PI * 440.0 * double(f) / rate));
  return bytes;
}

class TimelineTest : public WindowTest {
 protected:
  void SetUp() override {
    // The test main puts the cache folder in a temporary place; emptied for
    // each test. The program's names, as main sets them, must not move it
    // from where the README says: ~/.cache/Chronolux/waveforms.
    QCoreApplication::setOrganizationName(QStringLiteral("Chronolux"));
    m_cacheDir = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Chronolux/waveforms");
    QDir(m_cacheDir).removeRecursively();
    WindowTest::SetUp();
    // Keys reach the window's shortcuts only in the active window.
    QApplication::setActiveWindow(m_form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
  }
  void TearDown() override {
    QDir(m_cacheDir).removeRecursively();
    QCoreApplication::setOrganizationName(QString());
  }

  TTimeline* Timeline() const { return m_form->Timeline1; }

  // Opens `wav` through "Open sound..." and waits for its whole waveform.
  void OpenAndWait(const QString& name, const QByteArray& wav) {
    WriteFile(Path(name), wav);
    QSignalSpy done(Timeline(), &TTimeline::waveformFinished);
    m_dialogs->OpenAnswers.push_back(Path(name));
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    ASSERT_TRUE(m_form->Player().isOpen());
    ASSERT_TRUE(done.wait(20000));
  }

  // Columns wholly inside [from, to) are loud; columns a bucket or more away
  // from it are silent. `zoom` says where the view is, for the message.
  void ExpectBurstColumns(int from, int to, const char* zoom) {
    int loud = 0;
    for (int x = 0; x < Timeline()->width(); ++x) {
      const double t0 = Timeline()->viewStartMs() + x * Timeline()->msPerPixel();
      const double t1 = t0 + Timeline()->msPerPixel();
      const int peak = Timeline()->columnPeak(x);
      if (t0 >= from + Waveform::BucketMs && t1 <= to - Waveform::BucketMs) {
        EXPECT_GE(peak, 150) << zoom << " column " << x << " at " << t0 << " ms";
        ++loud;
      } else if (t1 <= from - Waveform::BucketMs || t0 >= to + Waveform::BucketMs) {
        EXPECT_EQ(peak, 0) << zoom << " column " << x << " at " << t0 << " ms";
      }
    }
    EXPECT_GT(loud, 0) << zoom;
  }

  QString m_cacheDir;
};

TEST_F(TimelineTest, WaveformPutsAToneBurstInItsColumnsAtEveryZoom) {
  EXPECT_TRUE(Timeline()->isHidden());
  OpenAndWait(QStringLiteral("burst.wav"), ToneBurstWav(5000, 2000, 2500));
  EXPECT_TRUE(Timeline()->waveformComplete());
  ExpectBurstColumns(2000, 2500, "whole");
  const int burstColumn = Timeline()->columnOf(2250);
  Timeline()->zoomAround(burstColumn, 4);
  ExpectBurstColumns(2000, 2500, "x4");
  Timeline()->zoomAround(Timeline()->columnOf(2010), 5);
  ExpectBurstColumns(2000, 2500, "x20");
}

TEST_F(TimelineTest, OnlyTheLatestRecordingsWaveformIsKept) {
  // Both opened before the window takes in any result: the first one's are
  // stale, whether the worker drops them (superseded before it starts) or
  // the window does (the worker had finished, its results queued).
  for (const int workerHeadStartMs : {0, 300}) {
    const QString first = QStringLiteral("first%1.wav").arg(workerHeadStartMs);
    const QString second = QStringLiteral("second%1.wav").arg(workerHeadStartMs);
    WriteFile(Path(first), ToneBurstWav(5000, 500, 1000));
    WriteFile(Path(second), ToneBurstWav(5000, 3000, 3500));
    QSignalSpy done(Timeline(), &TTimeline::waveformFinished);
    m_form->OpenChosenFile(Path(first), false);
    QThread::msleep(workerHeadStartMs);
    m_form->OpenChosenFile(Path(second), false);
    ASSERT_TRUE(done.wait(20000));
    QTest::qWait(200);  // anything of the first that was still on its way
    EXPECT_EQ(done.count(), 1) << workerHeadStartMs;
    ExpectBurstColumns(3000, 3500, "second");
    for (int ms = 550; ms < 950; ms += 50)
      EXPECT_EQ(Timeline()->columnPeak(Timeline()->columnOf(ms)), 0) << ms;
  }
}

TEST_F(TimelineTest, WaveformIsCachedByPathSizeAndTime) {
  OpenAndWait(QStringLiteral("burst.wav"), ToneBurstWav(5000, 2000, 2500));
  const QStringList kept = QDir(m_cacheDir).entryList({QStringLiteral("*.peaks")}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  const QString cacheFile = WaveformCache::FileFor(Path(QStringLiteral("burst.wav")), m_cacheDir);
  EXPECT_EQ(QDir(m_cacheDir).filePath(kept[0]), cacheFile);

  // What the cache holds is what is drawn: peaks put there by hand show.
  WaveformCache::Store(cacheFile, Waveform::BucketMs, QByteArray(500, char(200)));
  // Watched from before the open: a cached waveform may come while the open
  // still turns the event loop.
  QSignalSpy cached(Timeline(), &TTimeline::waveformFinished);
  m_form->OpenChosenFile(Path(QStringLiteral("burst.wav")), false);
  ASSERT_TRUE(cached.count() > 0 || cached.wait(20000));
  for (int x = 0; x < Timeline()->width(); x += 37) EXPECT_EQ(Timeline()->columnPeak(x), 200) << x;

  // A recording changed since is decoded again.
  QFile recording(Path(QStringLiteral("burst.wav")));
  ASSERT_TRUE(recording.open(QIODevice::ReadWrite));
  ASSERT_TRUE(recording.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                    QFileDevice::FileModificationTime));
  recording.close();
  QSignalSpy decoded(Timeline(), &TTimeline::waveformFinished);
  m_form->OpenChosenFile(Path(QStringLiteral("burst.wav")), false);
  ASSERT_TRUE(decoded.count() > 0 || decoded.wait(20000));
  ExpectBurstColumns(2000, 2500, "after the change");
}

TEST_F(TimelineTest, SitsBetweenTheTopBandAndThePanesOnceARecordingIsOpen) {
  OpenRecording(20000);
  EXPECT_TRUE(Timeline()->isVisible());
  QTest::qWait(0);
  EXPECT_EQ(Timeline()->geometry().top(), m_form->Panel1->geometry().bottom() + 1);
  EXPECT_EQ(Timeline()->width(), m_form->width());
  EXPECT_EQ(m_form->Splitter1->geometry().top(), Timeline()->geometry().bottom() + 1);
  EXPECT_EQ(Timeline()->focusPolicy(), Qt::StrongFocus);
  EXPECT_FALSE(Timeline()->accessibleName().isEmpty());
}

TEST_F(TimelineTest, ClickSeeksToTheTimeUnderThePointerAtEveryZoom) {
  OpenRecording(20000);
  struct Case {
    double Zoom;  // from the whole recording, around the time
    qint64 Time;
  };
  const Case cases[] = {{1, 7300}, {4, 12345}, {32, 3333}, {25.7, 19990}, {1000, 600}};
  for (const Case& c : cases) {
    Timeline()->zoomAround(0, 1e-9);
    ASSERT_EQ(Timeline()->viewStartMs(), 0);
    Timeline()->zoomAround(Timeline()->columnOf(c.Time), c.Zoom);
    // Kept in view (near an end the view stops at the recording's edge).
    const double span = Timeline()->width() * Timeline()->msPerPixel();
    if (c.Time >= Timeline()->viewStartMs() + span)
      Timeline()->scrollBy(c.Time - Timeline()->viewStartMs() - span / 2);
    const int x = Timeline()->columnOf(c.Time);
    ASSERT_GE(x, 0) << c.Time;
    ASSERT_LT(x, Timeline()->width()) << c.Time;
    QTest::mouseClick(Timeline(), Qt::LeftButton, {}, QPoint(x, Timeline()->height() / 2));
    SettlePhotos();
    EXPECT_LE(std::abs(m_form->Player().position() - c.Time), Timeline()->msPerPixel() + 1)
        << "zoom to " << Timeline()->msPerPixel() << " ms per column";
    EXPECT_EQ(m_form->TrackBar1->value(), m_form->Player().position());
    EXPECT_EQ(Timeline()->playhead(), m_form->Player().position());
  }
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(TimelineTest, CtrlWheelZoomsAroundThePointerAndTheWheelScrolls) {
  OpenRecording(20000);
  const double whole = Timeline()->msPerPixel();
  auto wheel = [&](int x, int notches, Qt::KeyboardModifiers modifiers) {
    const QPointF at(x, 10);
    QWheelEvent event(at, Timeline()->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Timeline(), &event);
  };
  const qint64 underPointer = Timeline()->positionAt(300);
  for (int i = 0; i < 6; ++i) wheel(300, 1, Qt::ControlModifier);
  EXPECT_NEAR(Timeline()->msPerPixel(), whole / std::pow(1.25, 6), 1e-6);
  EXPECT_LE(std::abs(Timeline()->positionAt(300) - underPointer), whole);
  const double start = Timeline()->viewStartMs();
  wheel(300, -1, {});
  EXPECT_GT(Timeline()->viewStartMs(), start);
  wheel(300, 2, {});
  EXPECT_LT(Timeline()->viewStartMs(), start);
  // Zooming out never goes past the whole recording.
  for (int i = 0; i < 30; ++i) wheel(300, -1, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(Timeline()->msPerPixel(), whole);
  EXPECT_EQ(Timeline()->viewStartMs(), 0);
}

// Six photos of a synchronised event on a 20 s recording: photo a at 2 s.
class TimelineEventTest : public TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    OpenRecording(20000);
    std::vector<std::pair<QString, double>> photos;
    for (std::size_t i = 0; i < std::size(OffsetsMs); ++i)
      photos.push_back(
          {WritePhoto(QStringLiteral("p%1.jpg").arg(i), Colours[i]), T0 + OffsetsMs[i] / MsPerDay});
    SetPhotos(photos);
    EXPECT_TRUE(Timeline()->marks().empty());  // no places before a synchronisation
    m_form->TrackBar1->setValue(2000);
    ClickRow(0);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(m_form->CheckBox1->isChecked());
  }

  static constexpr qint64 OffsetsMs[] = {0, 3000, 7000, 8000, 12000, 15000};
  static constexpr qint64 PositionsMs[] = {2000, 5000, 9000, 10000, 14000, 17000};
  static constexpr QRgb Colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                     0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  const double T0 = At(2009, 3, 31, 10, 0, 0);
};

TEST_F(TimelineEventTest, EachPhotoHasAMarkAtItsPosition) {
  ASSERT_EQ(Timeline()->marks().size(), std::size(PositionsMs));
  for (std::size_t i = 0; i < std::size(PositionsMs); ++i) {
    EXPECT_EQ(Timeline()->marks()[i].PositionMs, PositionsMs[i]) << i;
    EXPECT_EQ(Timeline()->marks()[i].Name, QStringLiteral("p%1.jpg").arg(i));
    EXPECT_EQ(Timeline()->markAt(QPoint(Timeline()->columnOf(PositionsMs[i]) + 2, 20)), int(i));
  }
  // Between marks there is none to hit.
  EXPECT_EQ(Timeline()->markAt(QPoint(Timeline()->columnOf(12000), 20)), -1);
}

TEST_F(TimelineEventTest, HoverOverAMarkShowsThePhotosThumbnailNameAndTime) {
  QWidget* preview = Timeline()->markPreview();
  ASSERT_NE(preview, nullptr);
  QTest::mouseMove(Timeline(), QPoint(Timeline()->columnOf(PositionsMs[2]) + 1, 30));
  ASSERT_TRUE(preview->isVisible());
  auto* text = preview->findChild<QLabel*>(QStringLiteral("MarkPreviewText"));
  auto* picture = preview->findChild<QLabel*>(QStringLiteral("MarkPreviewPicture"));
  ASSERT_NE(text, nullptr);
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(text->text().contains(QStringLiteral("p2.jpg")));
  EXPECT_TRUE(text->text().contains(m_form->Regional().FormatDateTime(T0 + 7000 / MsPerDay)));
  // The thumbnail arrives from its thread: the photo's colour, small.
  ASSERT_TRUE(RunEventsUntil([&] { return !picture->pixmap().isNull(); }));
  const QImage thumbnail = picture->pixmap().toImage();
  EXPECT_LE(thumbnail.width(), 160);
  EXPECT_TRUE(
      SameColour(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2), Colours[2]));
  // Away from the marks it goes.
  QTest::mouseMove(Timeline(), QPoint(Timeline()->columnOf(12000), 30));
  EXPECT_FALSE(preview->isVisible());
}

TEST_F(TimelineEventTest, ClickOnAMarkShowsThatPhotoAtItsMoment) {
  for (const int i : {3, 1, 5}) {
    const int x = Timeline()->columnOf(PositionsMs[i]) - 1;
    QTest::mouseClick(Timeline(), Qt::LeftButton, {}, QPoint(x, 30));
    SettlePhotos();
    EXPECT_EQ(m_form->Session().ShownIndex(), i);
    EXPECT_TRUE(SameColour(ShownColour(), Colours[i])) << i;
    EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), i);
    EXPECT_EQ(m_form->Player().position(), PositionsMs[i]);
  }
  // Without following, too: the click means this photo.
  m_form->CheckBox1->setChecked(false);
  QTest::mouseClick(Timeline(), Qt::LeftButton, {},
                    QPoint(Timeline()->columnOf(PositionsMs[2]), 30));
  SettlePhotos();
  EXPECT_EQ(m_form->Session().ShownIndex(), 2);
  EXPECT_EQ(m_form->Player().position(), PositionsMs[2]);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(TimelineEventTest, EveryKeyMovesThroughTheRecordingWhereverTheFocusIs) {
  struct Case {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    qint32 From;
    qint32 To;
    int Shown;  // -1: not checked
  };
  const Case cases[] = {
      {Qt::Key_Left, {}, 10000, 5000, -1},
      {Qt::Key_Right, {}, 10000, 15000, -1},
      {Qt::Key_Left, Qt::ShiftModifier, 10000, 9000, -1},
      {Qt::Key_Right, Qt::ShiftModifier, 10000, 11000, -1},
      {Qt::Key_Left, {}, 3000, 0, -1},  // not before the start
      {Qt::Key_Right, {}, 18000, 20000, -1},
      {Qt::Key_Home, {}, 12345, 0, -1},
      {Qt::Key_End, {}, 12345, 20000, -1},
      {Qt::Key_PageDown, {}, 9500, 10000, 3},
      {Qt::Key_PageDown, {}, 10000, 14000, 4},
      {Qt::Key_PageUp, {}, 10000, 9000, 2},
      {Qt::Key_PageUp, {}, 9500, 9000, 2},
      {Qt::Key_PageDown, {}, 0, 2000, 0},
      {Qt::Key_PageDown, {}, 17000, 17000, -1},  // no photo after the last
  };
  QWidget* const places[] = {m_form->ValueListEditor1, Timeline(), m_form->Button1,
                             m_form->CheckBox1};
  for (QWidget* place : places) {
    for (const Case& c : cases) {
      const std::string what = place->objectName().toStdString() + " " +
                               QKeySequence(c.Key | c.Modifiers).toString().toStdString() +
                               " from " + std::to_string(c.From);
      m_form->Player().setPosition(c.From);
      m_form->Player().play();
      place->setFocus();
      QTest::keyClick(place, c.Key, c.Modifiers);
      SettlePhotos();
      EXPECT_EQ(m_form->Player().position(), c.To) << what;
      // Playback goes on after the move, except at the very end.
      if (c.To < 20000) {
        EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing) << what;
      }
      if (c.Shown >= 0) {
        EXPECT_EQ(m_form->Session().ShownIndex(), c.Shown) << what;
      }
      EXPECT_EQ(m_form->TrackBar1->value(), m_form->Player().position()) << what;
      m_form->Player().pause();
    }
  }
  // The track bar keeps its own plain arrows, a millisecond each.
  m_form->Player().setPosition(4000);
  m_form->TrackBar1->setFocus();
  QTest::keyClick(m_form->TrackBar1, Qt::Key_Right);
  EXPECT_EQ(m_form->Player().position(), 4001);
  QTest::keyClick(m_form->TrackBar1, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(m_form->Player().position(), 5001);
  // Space starts playback when stopped, from the timeline too.
  m_form->Player().stop();
  Timeline()->setFocus();
  QTest::keyClick(Timeline(), Qt::Key_Space);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  QTest::keyClick(Timeline(), Qt::Key_Space);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Paused);
  EXPECT_TRUE(m_dialogs->Errors.empty());
  // Each key is named in the track bar's tooltip.
  for (const QAction* action : m_form->KeyActions())
    EXPECT_TRUE(m_form->TrackBar1->toolTip().contains(action->text()))
        << action->text().toStdString();
}

TEST_F(TimelineEventTest, PhotosChangeWithinTwentyMillisecondsOfTheirMoment) {
  // The last photo on screen, so that the first change is a change too.
  m_form->CheckBox1->setChecked(false);
  ClickRow(5);
  ASSERT_EQ(m_form->Session().ShownIndex(), 5);
  m_form->CheckBox1->setChecked(true);
  m_form->Player().setPosition(0);
  m_form->Player().play();
  std::vector<std::pair<int, qint32>> changes;  // photo shown, position then
  for (int guard = 0; m_form->PhotoTimer->isActive() && guard < 50; ++guard) {
    const int before = m_form->Session().ShownIndex();
    // The real clock runs for the interval armed, then the timer fires.
    m_clock->advance(m_form->PhotoTimer->interval());
    m_form->PhotoTimerTimer();
    if (m_form->Session().ShownIndex() != before)
      changes.push_back({m_form->Session().ShownIndex(), m_form->Player().position()});
  }
  ASSERT_EQ(changes.size(), std::size(PositionsMs));
  for (std::size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].first, int(i));
    EXPECT_LE(std::abs(changes[i].second - (PositionsMs[i] - TSyncState::WorldTimeLeadMs)), 20)
        << "photo " << i << " at " << changes[i].second;
  }
  EXPECT_FALSE(m_form->PhotoTimer->isActive());  // nothing after the last photo
}

TEST_F(TimelineEventTest, SpeedKeysStepThroughTheSpeedsWhereverTheFocusIs) {
  struct Case {
    Qt::Key Key;
    double From;
    double To;
  };
  const Case cases[] = {
      {Qt::Key_BracketRight, 1.0, 1.25}, {Qt::Key_BracketRight, 1.5, 2.0},
      {Qt::Key_BracketRight, 2.0, 2.0},  // the fastest
      {Qt::Key_BracketLeft, 1.0, 0.75},  {Qt::Key_BracketLeft, 0.75, 0.5},
      {Qt::Key_BracketLeft, 0.5, 0.5},                                     // the slowest
      {Qt::Key_BracketRight, 1.1, 1.25}, {Qt::Key_BracketLeft, 1.1, 1.0},  // between steps
      {Qt::Key_Backspace, 1.5, 1.0},     {Qt::Key_Backspace, 0.5, 1.0},
  };
  QWidget* const places[] = {m_form->ValueListEditor1, Timeline(), m_form->Button1,
                             m_form->CheckBox1};
  for (QWidget* place : places) {
    for (const Case& c : cases) {
      const std::string what = place->objectName().toStdString() + " " +
                               QKeySequence(c.Key).toString().toStdString() + " from " +
                               std::to_string(c.From);
      m_form->Player().setSpeed(c.From);
      m_form->Player().setPosition(4000);
      m_form->Player().play();
      m_clock->advance(100);
      const qint32 before = m_form->Player().position();
      place->setFocus();
      QTest::keyClick(place, c.Key);
      EXPECT_EQ(m_form->Player().speed(), c.To) << what;
      // The speed changes where playback stands, and playback goes on.
      EXPECT_EQ(m_form->Player().position(), before) << what;
      EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing) << what;
      QString shown = QString::number(c.To);
      shown.replace(u'.', m_form->Regional().DecimalSeparator());
      EXPECT_EQ(m_form->SpeedLabel->text(), QStringLiteral("speed ") + shown + QChar(0x00D7))
          << what;
      m_form->Player().pause();
    }
  }
  EXPECT_TRUE(m_dialogs->Errors.empty());
  // The keys are named in the speed's tooltip and listed with the others.
  for (const char* name : {"Slower", "Faster", "NormalSpeed"}) {
    const auto* action = m_form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    EXPECT_TRUE(m_form->KeyActions().contains(action)) << name;
    EXPECT_TRUE(m_form->SpeedLabel->toolTip().contains(action->text())) << name;
    EXPECT_TRUE(m_form->SpeedLabel->toolTip().contains(
        action->shortcut().toString(QKeySequence::NativeText)))
        << name;
  }
}

TEST_F(TimelineEventTest, AtEverySpeedPhotosChangeWithinTwentyMillisecondsOfTheirMoment) {
  for (const double speed : {0.5, 1.5, 2.0}) {
    m_form->Player().setSpeed(speed);
    m_form->CheckBox1->setChecked(false);
    ClickRow(5);
    m_form->CheckBox1->setChecked(true);
    m_form->Player().setPosition(0);
    m_form->Player().play();
    std::vector<std::pair<int, qint32>> changes;  // photo shown, position then
    for (int guard = 0; m_form->PhotoTimer->isActive() && guard < 50; ++guard) {
      const int before = m_form->Session().ShownIndex();
      // The real clock runs for the interval armed, then the timer fires.
      m_clock->advance(m_form->PhotoTimer->interval());
      m_form->PhotoTimerTimer();
      if (m_form->Session().ShownIndex() != before)
        changes.push_back({m_form->Session().ShownIndex(), m_form->Player().position()});
    }
    ASSERT_EQ(changes.size(), std::size(PositionsMs)) << speed;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      EXPECT_EQ(changes[i].first, int(i)) << speed;
      EXPECT_LE(std::abs(changes[i].second - (PositionsMs[i] - TSyncState::WorldTimeLeadMs)), 20)
          << speed << "x photo " << i << " at " << changes[i].second;
    }
    m_form->Player().pause();
  }
}

TEST_F(TimelineEventTest, ASpeedChangeReArmsThePhotoChangeAndTheClock) {
  m_form->Player().setPosition(6000);
  m_form->Player().play();
  ASSERT_EQ(m_form->PhotoTimer->interval(), 9000 - 250 - 6000);
  const int normalTick = m_form->DisplayTimer->interval();
  struct Step {
    Qt::Key Key;
    double Speed;
  };
  for (const Step& step : {Step{Qt::Key_BracketRight, 1.25}, Step{Qt::Key_BracketRight, 1.5},
                           Step{Qt::Key_BracketRight, 2.0}, Step{Qt::Key_Backspace, 1.0},
                           Step{Qt::Key_BracketLeft, 0.75}}) {
    m_clock->advance(100);
    Timeline()->setFocus();
    QTest::keyClick(Timeline(), step.Key);
    ASSERT_EQ(m_form->Player().speed(), step.Speed);
    const qint32 position = m_form->Player().position();
    // The wait is recording time at the new speed, rounded up.
    ASSERT_TRUE(m_form->PhotoTimer->isActive()) << step.Speed;
    EXPECT_EQ(m_form->PhotoTimer->interval(), int(std::ceil((9000 - 250 - position) / step.Speed)))
        << step.Speed;
    // The clock moves by at most a normal tick's recording time, and at
    // least 20 times a second.
    ASSERT_TRUE(m_form->DisplayTimer->isActive()) << step.Speed;
    EXPECT_LE(m_form->DisplayTimer->interval() * step.Speed, normalTick + 1) << step.Speed;
    EXPECT_LE(m_form->DisplayTimer->interval(), 50) << step.Speed;
    EXPECT_EQ(m_form->TrackBar1->value(), position);
  }
}

TEST_F(TimelineEventTest, PhotoChangeIsArmedAtPlayAndSeekAndDroppedAtPause) {
  m_form->Player().setPosition(6000);
  EXPECT_FALSE(m_form->PhotoTimer->isActive());
  m_form->Player().play();
  ASSERT_TRUE(m_form->PhotoTimer->isActive());
  EXPECT_EQ(m_form->PhotoTimer->interval(), 9000 - 250 - 6000);
  m_clock->advance(500);
  m_form->Player().pause();
  EXPECT_FALSE(m_form->PhotoTimer->isActive());
  m_form->Player().pause();  // resumes at 6500
  EXPECT_EQ(m_form->PhotoTimer->interval(), 9000 - 250 - 6500);
  Timeline()->setFocus();
  QTest::keyClick(Timeline(), Qt::Key_Right);  // to 11500
  EXPECT_EQ(m_form->PhotoTimer->interval(), 14000 - 250 - 11500);
  m_form->CheckBox1->setChecked(false);
  EXPECT_FALSE(m_form->PhotoTimer->isActive());
}

TEST_F(TimelineEventTest, WhilePlayingTheClockMovesTwentyFiveTimesASecond) {
  m_form->Player().setPosition(0);
  EXPECT_FALSE(m_form->DisplayTimer->isActive());
  m_form->Player().play();
  ASSERT_TRUE(m_form->DisplayTimer->isActive());
  EXPECT_LE(m_form->DisplayTimer->interval(), 50);
  for (const int step : {40, 40, 1234}) {
    m_clock->advance(step);
    m_form->DisplayTimerTimer();
    const qint32 position = m_form->Player().position();
    EXPECT_EQ(m_form->Label1->text(), m_form->Regional().FormatRecTime(position));
    EXPECT_EQ(m_form->TrackBar1->value(), position);
    EXPECT_EQ(Timeline()->playhead(), position);
  }
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  m_form->Player().pause();
  EXPECT_FALSE(m_form->DisplayTimer->isActive());
  // A seek from anywhere (the transport bar, an event restored) moves the playhead.
  m_form->Player().setPosition(3000);
  EXPECT_EQ(Timeline()->playhead(), 3000);
}

// Two cameras in the program's window, whose Edit menu holds undo: the
// Canon takes p0 and p2, the phone p1 and p3 (its clock set like the
// Canon's); p0 is synchronised at 2 s, the phone goes "same as" the Canon.
class TimelineCamerasTest : public TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    // The window takes the form as its own; the fixture's pointer lets go
    // of it before the window goes.
    m_window = std::make_unique<TMainWindow>(
        std::unique_ptr<TForm1>(m_form.get()),
        std::make_unique<QSettings>(Path(QStringLiteral("habits.ini")), QSettings::IniFormat));
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    OpenRecording(20000);
    std::vector<std::pair<QString, double>> photos;
    for (std::size_t i = 0; i < std::size(OffsetsMs); ++i)
      photos.push_back(
          {WritePhoto(QStringLiteral("p%1.jpg").arg(i), 0xFF808080), T0 + OffsetsMs[i] / MsPerDay});
    SetPhotos(photos);
    for (std::size_t i = 0; i < m_form->Session().Sync().Photos.size(); ++i)
      m_form->Session().MutableSync().Photos[i].CameraKey = i % 2 == 0 ? CanonKey : PhoneKey;
    m_form->TrackBar1->setValue(2000);
    ClickRow(0);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(m_form->CheckBox1->isChecked());
    ASSERT_EQ(m_form->Session().Sync().Cameras.Cameras.size(), 2u);
    ASSERT_EQ(m_form->Session().Sync().Cameras.HowSet(Phone), "same as Canon EOS R6 #0123");
    ASSERT_EQ(Timeline()->marks().size(), std::size(OffsetsMs));
  }
  void TearDown() override {
    m_form.release();
    m_window.reset();
    TimelineTest::TearDown();
  }

  QUndoStack& Undo() const { return m_window->UndoStack(); }
  QAction* Action(const char* name) const {
    return m_window->findChild<QAction*>(QString::fromLatin1(name));
  }
  std::vector<qint64> MarkPositions() const {
    std::vector<qint64> positions;
    for (const TTimelineMark& m : Timeline()->marks()) positions.push_back(m.PositionMs);
    return positions;
  }
  static TCameraSet SetOf(std::vector<TCamera> cameras) {
    TCameraSet set;
    set.Cameras = std::move(cameras);
    return set;
  }
  // Every field a camera's mapping is made of.
  static void ExpectSameCameras(const TCameraSet& a, const TCameraSet& b) {
    ASSERT_EQ(a.Cameras.size(), b.Cameras.size());
    EXPECT_EQ(a.RecordingStartMs, b.RecordingStartMs);
    for (std::size_t i = 0; i < a.Cameras.size(); ++i) {
      const TCamera& x = a.Cameras[i];
      const TCamera& y = b.Cameras[i];
      EXPECT_EQ(x.Source, y.Source) << i;
      EXPECT_EQ(x.OffsetMs, y.OffsetMs) << i;
      EXPECT_EQ(x.AnchorMs, y.AnchorMs) << i;
      EXPECT_EQ(x.Rate, y.Rate) << i;
      ASSERT_EQ(x.Points.size(), y.Points.size()) << i;
      for (std::size_t p = 0; p < x.Points.size(); ++p) {
        EXPECT_EQ(x.Points[p].PhotoMs, y.Points[p].PhotoMs);
        EXPECT_EQ(x.Points[p].Position, y.Points[p].Position);
        EXPECT_EQ(x.Points[p].FileName, y.Points[p].FileName);
      }
    }
  }
  // Presses on the mark at `position`, moves by `dx` in two steps and lets go.
  void Drag(qint64 position, int dx, Qt::KeyboardModifiers modifiers) {
    const QPoint from(Timeline()->columnOf(position), 30);
    QTest::mousePress(Timeline(), Qt::LeftButton, modifiers, from);
    QTest::mouseMove(Timeline(), from + QPoint(dx / 2, 0));
    QTest::mouseMove(Timeline(), from + QPoint(dx, 0));
    QTest::mouseRelease(Timeline(), Qt::LeftButton, modifiers, from + QPoint(dx, 0));
  }

  static constexpr std::size_t Canon = 0;
  static constexpr std::size_t Phone = 1;
  static constexpr qint64 OffsetsMs[] = {0, 3000, 7000, 8000};
  static constexpr qint64 PositionsMs[] = {2000, 5000, 9000, 10000};
  const std::string CanonKey = CameraKey("Canon", "EOS R6", "0123");
  const std::string PhoneKey = CameraKey("Apple", "iPhone 12", "");
  const double T0 = At(2009, 3, 31, 10, 0, 0);
  std::unique_ptr<TMainWindow> m_window;
};

TEST_F(TimelineCamerasTest, HoverAndPanelShowEachMarksCameraInItsColour) {
  // The palette tells the first cameras apart, and the photos of no camera.
  for (int a = -1; a < 8; ++a)
    for (int b = a + 1; b < 8; ++b)
      EXPECT_NE(TTimeline::cameraColour(a), TTimeline::cameraColour(b)) << a << " " << b;
  const QImage picture = Timeline()->grab().toImage();
  const double scale = picture.devicePixelRatio();
  for (std::size_t i = 0; i < std::size(PositionsMs); ++i) {
    const int camera = int(i % 2);
    EXPECT_EQ(Timeline()->marks()[i].Camera, camera);
    // Within the mark's tip, clear of the playhead.
    const int x = Timeline()->columnOf(PositionsMs[i]) + 2;
    EXPECT_EQ(QColor(picture.pixel(int(x * scale), int(1 * scale))),
              TTimeline::cameraColour(camera))
        << i;
  }
  m_form->ShowCamerasPanel();
  QTableWidget* table = m_form->CamerasPanel()->CamerasTable;
  for (const int camera : {0, 1})
    EXPECT_EQ(
        table->item(camera, TCamerasPanel::NameColumn)->data(Qt::DecorationRole).value<QColor>(),
        TTimeline::cameraColour(camera));
  QTest::mouseMove(Timeline(), QPoint(Timeline()->columnOf(PositionsMs[3]) + 1, 30));
  auto* text = Timeline()->markPreview()->findChild<QLabel*>(QStringLiteral("MarkPreviewText"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text().contains(QStringLiteral("p3.jpg")));
  EXPECT_TRUE(text->text().contains(QStringLiteral("Apple iPhone 12")));
}

TEST_F(TimelineCamerasTest, HoverShowsEachMarksOwnPhotoAfterATypedOffsetReordersThem) {
  auto* text = Timeline()->markPreview()->findChild<QLabel*>(QStringLiteral("MarkPreviewText"));
  ASSERT_NE(text, nullptr);
  const auto hover = [&](qint64 ms) {
    QTest::mouseMove(Timeline(), QPoint(Timeline()->columnOf(ms) + 1, 30));
    return text->text();
  };
  EXPECT_TRUE(hover(PositionsMs[0]).contains(QStringLiteral("p0.jpg")));
  // The phone 4 s early: p1 and p3 move past p0 and p2. The texts of a
  // mark are made when it is hovered, never taken from the photo it had.
  const TCameraSet synchronised = m_form->Session().Sync().Cameras;
  m_form->ShowCamerasPanel();
  m_form->CamerasPanel()
      ->CamerasTable->item(int(Phone), TCamerasPanel::OffsetColumn)
      ->setText(QString::fromStdString(FormatOffset(synchronised.Cameras[Canon].OffsetMs - 4000)));
  QCoreApplication::processEvents();
  const TSyncState& sync = m_form->Session().Sync();
  ASSERT_EQ(QFileInfo(QString::fromStdString(sync.Photos[0].FileName)).fileName(),
            QStringLiteral("p1.jpg"));
  for (std::size_t i = 0; i < sync.Photos.size(); ++i) {
    hover(-100000);  // off every mark first
    const QString shown = hover(sync.PhotoPosition(i));
    EXPECT_TRUE(
        shown.contains(QFileInfo(QString::fromStdString(sync.Photos[i].FileName)).fileName()))
        << i << ": " << shown.toStdString();
    EXPECT_TRUE(shown.contains(
        QString::fromStdString(sync.Cameras.Cameras[std::size_t(sync.CameraOf(i))].Name)))
        << i << ": " << shown.toStdString();
  }
}

TEST_F(TimelineCamerasTest, AltDragMovesTheCamerasOffsetLiveAtEveryZoomAndUndoRestoresIt) {
  struct Case {
    double Zoom;     // over the whole recording in view
    qint64 AboutMs;  // to drag, in whole pixels
  };
  // The first drag carries the phone's first photo past the Canon's second.
  for (const Case c : {Case{1, 5000}, Case{8, -300}}) {
    SCOPED_TRACE(c.Zoom);
    Timeline()->zoomAround(Timeline()->columnOf(PositionsMs[1]), c.Zoom);
    const TCameraSet before = m_form->Session().Sync().Cameras;
    const std::vector<qint64> positions = MarkPositions();
    const int x = Timeline()->columnOf(PositionsMs[1]);
    const int dx = int(std::lround(double(c.AboutMs) / Timeline()->msPerPixel()));
    const qint64 dragged = Timeline()->positionAt(x + dx) - Timeline()->positionAt(x);

    QTest::mousePress(Timeline(), Qt::LeftButton, Qt::AltModifier, QPoint(x, 30));
    QTest::mouseMove(Timeline(), QPoint(x + dx, 30));
    // Live: the phone's marks have moved, the Canon's not, the list not yet re-sorted.
    for (std::size_t i = 0; i < positions.size(); ++i)
      EXPECT_NEAR(Timeline()->marks()[i].PositionMs, positions[i] + (i % 2 ? dragged : 0), 1) << i;
    EXPECT_TRUE(m_form->Session().Sync().Photos[1].FileName.ends_with("p1.jpg"));
    QTest::mouseRelease(Timeline(), Qt::LeftButton, Qt::AltModifier, QPoint(x + dx, 30));

    const TCameraSet& after = m_form->Session().Sync().Cameras;
    TCameraSet::TMapping was;
    ASSERT_TRUE(before.MappingOf(Phone, was));
    EXPECT_NEAR(after.Cameras[Phone].OffsetMs - was.OffsetMs, dragged, 1);
    EXPECT_EQ(after.HowSet(Phone), "moved on the timeline");
    EXPECT_EQ(after.Cameras[Canon].Source, before.Cameras[Canon].Source);
    EXPECT_EQ(after.Cameras[Canon].OffsetMs, before.Cameras[Canon].OffsetMs);
    // The list is in time order again.
    for (std::size_t i = 1; i < m_form->Session().Sync().Photos.size(); ++i)
      EXPECT_LE(m_form->Session().Sync().PhotoPosition(i - 1),
                m_form->Session().Sync().PhotoPosition(i));
    EXPECT_TRUE(m_dialogs->Errors.empty());

    Action("UndoAction")->trigger();
    ExpectSameCameras(m_form->Session().Sync().Cameras, before);
    std::vector<qint64> restored = MarkPositions();
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(restored, positions);
    Action("RedoAction")->trigger();
    EXPECT_NEAR(m_form->Session().Sync().Cameras.Cameras[Phone].OffsetMs - was.OffsetMs, dragged,
                1);
    Action("UndoAction")->trigger();
  }
}

TEST_F(TimelineCamerasTest, WithoutAltOnlyTheSelectedCamerasMarksDragAndAClickStaysAClick) {
  struct Case {
    const char* What;
    Qt::KeyboardModifiers Modifiers;
    int Selected;  // row of the cameras panel; -1: the panel closed
    std::size_t Mark;
    bool Moves;  // else the press is a click on the mark
  };
  const Case cases[] = {
      {"plain, no camera selected", {}, -1, 1, false},
      {"plain, its camera selected", {}, int(Phone), 1, true},
      {"plain, another camera selected", {}, int(Phone), 2, false},
      {"alt, another camera selected", Qt::AltModifier, int(Phone), 2, true},
      {"shift, another camera selected", Qt::ShiftModifier, int(Phone), 2, true},
      {"shift, no camera selected", Qt::ShiftModifier, -1, 1, true},
  };
  const int dx = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Selected >= 0) {
      m_form->ShowCamerasPanel();
      m_form->CamerasPanel()->CamerasTable->setCurrentCell(c.Selected, 0);
    } else if (m_form->CamerasPanel()->isVisible()) {
      m_form->CamerasPanel()->hide();
    }
    m_form->Player().setPosition(0);
    const TCameraSet before = m_form->Session().Sync().Cameras;
    const qint64 position = PositionsMs[c.Mark];
    const int camera = int(c.Mark % 2);
    Drag(position, dx, c.Modifiers);
    SettlePhotos();
    TCameraSet::TMapping was, now;
    ASSERT_TRUE(before.MappingOf(std::size_t(camera), was));
    ASSERT_TRUE(m_form->Session().Sync().Cameras.MappingOf(std::size_t(camera), now));
    if (c.Moves) {
      EXPECT_GT(now.OffsetMs - was.OffsetMs, 0);
      Action("UndoAction")->trigger();
      ExpectSameCameras(m_form->Session().Sync().Cameras, before);
    } else {
      // Shown and sought to, as a click on the mark does; nothing moved.
      ExpectSameCameras(m_form->Session().Sync().Cameras, before);
      EXPECT_EQ(m_form->Player().position(), position);
      EXPECT_EQ(m_form->Session().ShownIndex(), int(c.Mark));
    }
  }
  // A press on a draggable mark let go in place is a click too.
  m_form->Player().setPosition(0);
  const QPoint at(Timeline()->columnOf(PositionsMs[3]), 30);
  QTest::mouseClick(Timeline(), Qt::LeftButton, Qt::AltModifier, at);
  SettlePhotos();
  EXPECT_EQ(m_form->Player().position(), PositionsMs[3]);
  EXPECT_EQ(Undo().index(), 1);  // the synchronisation alone
}

TEST_F(TimelineCamerasTest, EditMenuUndoesAndRedoesSynchronisationsAndTypedOffsets) {
  const QMenu* edit = m_window->menuBar()->findChild<QMenu*>(QStringLiteral("EditMenu"));
  ASSERT_NE(edit, nullptr);
  ASSERT_GE(edit->actions().size(), 2);
  EXPECT_EQ(edit->actions()[0], Action("UndoAction"));
  EXPECT_EQ(edit->actions()[1], Action("RedoAction"));
  EXPECT_EQ(Action("UndoAction")->shortcut(), QKeySequence(QKeySequence::Undo));
  EXPECT_EQ(Action("RedoAction")->shortcuts(),
            (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                 QKeySequence(QStringLiteral("Ctrl+Y"))}));
  EXPECT_TRUE(Action("UndoAction")->isEnabled());  // the synchronisation
  EXPECT_FALSE(Action("RedoAction")->isEnabled());

  const TCameraSet synchronised = m_form->Session().Sync().Cameras;
  m_form->ShowCamerasPanel();
  m_form->CamerasPanel()
      ->CamerasTable->item(int(Phone), TCamerasPanel::OffsetColumn)
      ->setText(QString::fromStdString(FormatOffset(synchronised.Cameras[Canon].OffsetMs + 1500)));
  ASSERT_EQ(m_form->Session().Sync().Cameras.HowSet(Phone), "typed");
  const TCameraSet typed = m_form->Session().Sync().Cameras;
  EXPECT_EQ(MarkPositions(), (std::vector<qint64>{2000, 6500, 9000, 11500}));

  QApplication::setActiveWindow(m_window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
  Timeline()->setFocus();
  QTest::keyClick(Timeline(), Qt::Key_Z, Qt::ControlModifier);
  ExpectSameCameras(m_form->Session().Sync().Cameras, synchronised);
  EXPECT_EQ(
      m_form->CamerasPanel()->CamerasTable->item(int(Phone), TCamerasPanel::HowColumn)->text(),
      QStringLiteral("same as Canon EOS R6 #0123"));
  QTest::keyClick(Timeline(), Qt::Key_Z, Qt::ControlModifier);
  // Before any synchronisation the photos have no place.
  ExpectSameCameras(m_form->Session().Sync().Cameras, SetOf({TCamera(), TCamera()}));
  EXPECT_TRUE(Timeline()->marks().empty());
  QTest::keyClick(Timeline(), Qt::Key_Y, Qt::ControlModifier);
  ExpectSameCameras(m_form->Session().Sync().Cameras, synchronised);
  QTest::keyClick(Timeline(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ExpectSameCameras(m_form->Session().Sync().Cameras, typed);
  EXPECT_TRUE(m_dialogs->Errors.empty());

  // Another recording is another event: nothing of this one to undo.
  m_dialogs->OpenAnswers.push_back(WriteRecording(QStringLiteral("other.wav"), 5000));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_TRUE(m_form->Player().fileName().endsWith(QStringLiteral("other.wav")));
  EXPECT_EQ(Undo().count(), 0);
  EXPECT_FALSE(Action("UndoAction")->isEnabled());
}

TEST_F(TimelineCamerasTest, MarksGoWithTheirPhotosWhenATypedOffsetReordersThem) {
  // The phone 4 s early: p1 and p3 move past p0 and p2, in the list and on
  // the timeline, each mark keeping its own photo's texts and camera.
  const TCameraSet synchronised = m_form->Session().Sync().Cameras;
  m_form->ShowCamerasPanel();
  m_form->CamerasPanel()
      ->CamerasTable->item(int(Phone), TCamerasPanel::OffsetColumn)
      ->setText(QString::fromStdString(FormatOffset(synchronised.Cameras[Canon].OffsetMs - 4000)));
  ASSERT_EQ(m_form->Session().Sync().Cameras.HowSet(Phone), "typed");
  // Read and drawn before the loop turns: the new marks, never the old.
  const QImage picture = Timeline()->grab().toImage();
  const double scale = picture.devicePixelRatio();
  const TSyncState& sync = m_form->Session().Sync();
  const std::vector<TTimelineMark>& marks = Timeline()->marks();
  ASSERT_EQ(marks.size(), sync.Photos.size());
  std::vector<QString> names;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const TTimelineMark& mark = marks[i];
    const QString path = QString::fromStdString(sync.Photos[i].FileName);
    names.push_back(mark.Name);
    EXPECT_EQ(mark.Path, path) << i;
    EXPECT_EQ(mark.Name, QFileInfo(path).fileName()) << i;
    EXPECT_EQ(mark.PositionMs, sync.PhotoPosition(i)) << i;
    EXPECT_EQ(mark.Camera, sync.CameraOf(i)) << i;
    EXPECT_EQ(mark.CameraName.toStdString(),
              sync.Cameras.Cameras[std::size_t(sync.CameraOf(i))].Name)
        << i;
    // The line below the tip, in the camera's colour, where the playhead is not.
    const int x = Timeline()->columnOf(mark.PositionMs);
    if (std::abs(x - Timeline()->columnOf(Timeline()->playhead())) > 2) {
      EXPECT_EQ(QColor(picture.pixel(int(x * scale), int(Timeline()->height() / 2 * scale))),
                TTimeline::cameraColour(mark.Camera))
          << i;
    }
  }
  EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("p1.jpg"), QStringLiteral("p0.jpg"),
                                         QStringLiteral("p3.jpg"), QStringLiteral("p2.jpg")}));
  EXPECT_EQ(MarkPositions(), (std::vector<qint64>{1000, 2000, 6000, 9000}));
  // The turn the marks wait for changes nothing more.
  QCoreApplication::processEvents();
  EXPECT_FALSE(Timeline()->marksPending());
  EXPECT_EQ(MarkPositions(), (std::vector<qint64>{1000, 2000, 6000, 9000}));
}

TEST(TimelineMarks, CrowdedColumnsShowTheLastCameraDrawnThereAndNothingElse) {
  // 200 columns of a second each; nothing but the marks below the ruler.
  TTimeline timeline;
  timeline.resize(200, 80);
  timeline.setRecording(QString(), 200000, QString());
  timeline.setPlayhead(0);
  ASSERT_EQ(timeline.msPerPixel(), 1000.0);
  struct Placed {
    int Column;
    int Camera;
  };
  // Per column, each camera's first mark is drawn, later ones over earlier;
  // the columns off either edge draw nothing.
  const Placed placed[] = {{-1, 0},  {10, 0},  {10, 1},  {10, 0},  {10, 2},  {11, 1}, {11, 0},
                           {40, -1}, {120, 3}, {120, 3}, {199, 1}, {200, 2}, {204, 0}};
  std::vector<TTimelineMark> marks;
  for (const Placed& p : placed) {
    TTimelineMark mark;
    mark.PositionMs = p.Column * 1000 + 500;
    mark.Camera = p.Camera;
    marks.push_back(mark);
  }
  timeline.setMarks(marks);
  std::map<int, int> shown = {{10, 2}, {11, 0}, {40, -1}, {120, 3}, {199, 1}};
  QImage picture(timeline.size(), QImage::Format_ARGB32_Premultiplied);
  timeline.render(&picture);
  const QColor base = timeline.palette().color(QPalette::Base);
  // Below the tips and the ruler's labels, clear of the playhead's columns.
  for (int x = 2; x < timeline.width(); ++x) {
    const auto mark = shown.find(x);
    for (int y = 16; y < timeline.height(); ++y) {
      const QColor want = mark == shown.end() ? base : TTimeline::cameraColour(mark->second);
      if (QColor(picture.pixel(x, y)) != want) {
        ADD_FAILURE() << "column " << x << " row " << y;
        break;
      }
    }
  }
}

TEST(TimelineRuler, StepFitsTheZoomAndLabelsReadAsTimes) {
  // Labels at least 80 pixels apart, and no more than the next step's
  // worth: the finest step that fits.
  qint64 previous = 0;
  for (const double msPerPixel : {1.0, 3.0, 12.5, 60.0, 400.0, 5000.0, 40000.0}) {
    const qint64 step = TTimeline::rulerStep(msPerPixel);
    EXPECT_GE(step / msPerPixel, 80) << msPerPixel;
    EXPECT_GE(step, previous) << msPerPixel;
    previous = step;
  }
  EXPECT_EQ(TTimeline::rulerStep(1.0), 100);
  EXPECT_EQ(TTimeline::rulerStep(12.5), 1000);
  EXPECT_EQ(TTimeline::rulerStep(60.0), 5000);
  EXPECT_EQ(TTimeline::rulerStep(700.0), 60000);
  const struct {
    qint64 Ms, Step;
    const char* Label;
  } labels[] = {{0, 1000, "0:00"},
                {65000, 5000, "1:05"},
                {1500, 500, "0:01.5"},
                {3723000, 60000, "1:02:03"},
                {36000000, 3600000, "10:00:00"}};
  for (const auto& l : labels)
    EXPECT_EQ(TTimeline::rulerLabel(l.Ms, l.Step).toStdString(), l.Label) << l.Ms;
}

TEST_F(TimelineCamerasTest, CamerasPanelClosesByKeysAndButtonAndSpaceIsTypedOnlyInAnOffset) {
  QAction* cameras = Action("CamerasAction");
  ASSERT_NE(cameras, nullptr);
  // Ctrl+K from the main window opens it and puts it away.
  m_form->ValueListEditor1->setFocus();
  QTest::keyClick(m_form->ValueListEditor1, Qt::Key_K, Qt::ControlModifier);
  TCamerasPanel* panel = m_form->CamerasPanel();
  ASSERT_TRUE(panel->isVisible());
  QApplication::setActiveWindow(m_window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
  m_form->ValueListEditor1->setFocus();
  QTest::keyClick(m_form->ValueListEditor1, Qt::Key_K, Qt::ControlModifier);
  EXPECT_FALSE(panel->isVisible());

  const auto open = [&] {
    m_form->ShowCamerasPanel();
    QApplication::setActiveWindow(panel);
    EXPECT_TRUE(QTest::qWaitForWindowActive(panel));
    panel->CamerasTable->setFocus();
  };
  open();
  QTest::keyClick(panel->CamerasTable, Qt::Key_Escape);
  EXPECT_FALSE(panel->isVisible()) << "Escape";
  open();
  QTest::keyClick(panel->CamerasTable, Qt::Key_K, Qt::ControlModifier);
  EXPECT_FALSE(panel->isVisible()) << "Ctrl+K on the panel";
  EXPECT_EQ(cameras->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
  open();
  QTest::mouseClick(panel->CloseButton, Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible()) << "Close";

  // Space on the table pauses; in an offset being typed it is text, and
  // Escape there cancels the typing, not the panel.
  open();
  const TCameraSet before = m_form->Session().Sync().Cameras;
  m_form->Player().play();
  QTest::keyClick(panel->CamerasTable, Qt::Key_Space);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Paused);
  m_form->Player().play();
  QTableWidgetItem* offset = panel->CamerasTable->item(int(Phone), TCamerasPanel::OffsetColumn);
  panel->CamerasTable->setCurrentItem(offset);
  panel->CamerasTable->editItem(offset);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("1 2"));
  EXPECT_EQ(editor->text(), QStringLiteral("1 2"));
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(panel->CamerasTable->isPersistentEditorOpen(offset));
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
  ExpectSameCameras(m_form->Session().Sync().Cameras, before);
  QTest::keyClick(panel->CamerasTable, Qt::Key_Escape);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(TimelineCamerasTest, ListShowsTheCameraColumnForSeveralCamerasAndFitsItsColumns) {
  m_form->FillPhotoList();
  TPhotoListView* list = m_form->ValueListEditor1;
  ASSERT_FALSE(list->isColumnHidden(TForm1::CameraColumn));
  const QHeaderView* header = list->horizontalHeader();
  for (int column = 0; column < TPhotoListModel::ColumnCount; ++column) {
    SCOPED_TRACE(column);
    // Each text whole, and every column within the list's view.
    for (int row = 0; row < list->RowCount(); ++row)
      EXPECT_GE(header->sectionSize(column),
                list->fontMetrics().horizontalAdvance(CellText(*m_form, row, column)));
    EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
              list->viewport()->width());
  }
  // One camera: no column for it.
  for (tpic& photo : m_form->Session().MutableSync().Photos) photo.CameraKey = CanonKey;
  m_form->Session().MutableSync().GroupCameras();
  m_form->FillPhotoList();
  EXPECT_TRUE(list->isColumnHidden(TForm1::CameraColumn));
}

}  // namespace
