// The timeline's window tests: a recording in the window, a synchronised
// event of six photos, and two cameras in the program's window.
#pragma once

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
#include "Timeline.h"
#include "Waveform.h"
#include "WaveformCache.h"
#include "WindowFixture.h"

// A mono 16-bit WAV of silence with a 440 Hz tone of `amplitude` over
// [burstFromMs, burstToMs).
inline QByteArray ToneBurstWav(int lengthMs, int burstFromMs, int burstToMs, int amplitude = 20000,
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

  // Played from the start, the last photo on screen first (so that the
  // first change is a change too), each timer fire on the real clock
  // after the interval it armed: the photos shown, with the position then.
  std::vector<std::pair<int, qint32>> PlayFromTheStart() {
    m_form->CheckBox1->setChecked(false);
    ClickRow(5);
    EXPECT_EQ(m_form->Session().ShownIndex(), 5);
    m_form->CheckBox1->setChecked(true);
    m_form->Player().setPosition(0);
    m_form->Player().play();
    std::vector<std::pair<int, qint32>> changes;
    for (int guard = 0; m_form->PhotoTimer->isActive() && guard < 50; ++guard) {
      const int before = m_form->Session().ShownIndex();
      m_clock->advance(m_form->PhotoTimer->interval());
      m_form->PhotoTimerTimer();
      if (m_form->Session().ShownIndex() != before)
        changes.push_back({m_form->Session().ShownIndex(), m_form->Player().position()});
    }
    return changes;
  }

  static constexpr qint64 OffsetsMs[] = {0, 3000, 7000, 8000, 12000, 15000};
  static constexpr qint64 PositionsMs[] = {2000, 5000, 9000, 10000, 14000, 17000};
  static constexpr QRgb Colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                     0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  const double T0 = At(2009, 3, 31, 10, 0, 0);
};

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
