// The timeline with a recording: its waveform, place, clicks and zoom; its
// marks layer and ruler.
#include <gtest/gtest.h>

#include "TimelineFixtures.h"

namespace {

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

TEST(TimelineMarks, TextsAreMadeForTheMarkHoveredAndMadeAgainOnceTheMarksAreSetAgain) {
  TTimeline timeline;
  timeline.resize(200, 80);
  timeline.setRecording(QString(), 200000, QString());
  timeline.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&timeline));
  auto* text = timeline.markPreview()->findChild<QLabel*>(QStringLiteral("MarkPreviewText"));
  ASSERT_NE(text, nullptr);
  std::vector<std::size_t> made;
  QString round = QStringLiteral("first");
  timeline.setMarkTexts([&](std::size_t i, TTimelineMark& mark) {
    made.push_back(i);
    mark.Name = QStringLiteral("%1 %2").arg(round).arg(i);
  });
  std::vector<TTimelineMark> marks(3);
  for (std::size_t i = 0; i < marks.size(); ++i) {
    marks[i].PositionMs = qint64(20 + 60 * i) * 1000 + 500;
    marks[i].TextsToCome = true;
  }
  timeline.setMarks(marks);
  const auto hover = [&](std::size_t i) {
    // From clear of every mark: a move to where the pointer is brings no event.
    QTest::mouseMove(&timeline, QPoint(timeline.columnOf(marks[i].PositionMs) + 30, 30));
    QTest::mouseMove(&timeline, QPoint(timeline.columnOf(marks[i].PositionMs) + 1, 30));
    return text->text().section(u'\n', 0, 0);
  };
  // Only the mark hovered has its texts made, once.
  EXPECT_EQ(hover(1), QStringLiteral("first 1"));
  EXPECT_EQ(hover(1), QStringLiteral("first 1"));
  EXPECT_EQ(made, (std::vector<std::size_t>{1}));
  // Set again with the texts they had: those are made anew when wanted,
  // never shown as they were.
  std::vector<TTimelineMark> again = timeline.takeMarks();
  for (TTimelineMark& mark : again) mark.TextsToCome = true;
  round = QStringLiteral("second");
  timeline.setMarks(std::move(again));
  EXPECT_EQ(hover(1), QStringLiteral("second 1"));
  // Read whole, every mark has its texts.
  std::vector<QString> names;
  for (const TTimelineMark& mark : timeline.marks()) names.push_back(mark.Name);
  EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("second 0"), QStringLiteral("second 1"),
                                         QStringLiteral("second 2")}));
  EXPECT_EQ(made, (std::vector<std::size_t>{1, 1, 0, 2}));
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

}  // namespace
