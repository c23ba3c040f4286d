// "Synchronise by shutter sounds" in the program's window: progress and
// result in the status bar, a clear result applied, the user's own
// synchronisation replaced only when the user agrees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>

#include "CamerasPanel.h"
#include "DemoEvent.h"
#include "ExifBuilder.h"
#include "MainWindow.h"
#include "PhotoFixtures.h"
#include "ShutterRecording.h"
#include "ShutterResults.h"
#include "ShutterRun.h"
#include "Timeline.h"
#include "WindowFixture.h"

namespace {

using testing::HasSubstr;

class ShutterWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    m_dialogs = dialogs.get();
    auto form = std::make_unique<TForm1>(
        std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()), std::move(dialogs));
    m_window = std::make_unique<TMainWindow>(
        std::move(form), std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("habits.ini")),
                                                     QSettings::IniFormat));
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
  }

  TForm1& Form() const { return m_window->Form(); }

  // The demo's photos and `recording` in `folder`, opened as the command
  // line opens them.
  void OpenEvent(const QByteArray& recording, const QString& folder) {
    const QString where = m_dir.filePath(folder);
    WriteDemoPhotos(where);
    const QString wav = QDir(where).filePath(QStringLiteral("event.wav"));
    WriteFile(wav, recording);
    Form().OpenArguments({wav, where});
    ASSERT_TRUE(Form().Player().isOpen());
    ASSERT_EQ(Form().Session().Sync().Photos.size(), std::size(DemoPhotos));
  }

  void Choose() {
    QAction* action = m_window->findChild<QAction*>(QStringLiteral("ShutterSyncAction"));
    ASSERT_NE(action, nullptr);
    action->trigger();
  }

  // Chooses the menu action and waits for its result.
  QString Run() {
    QSignalSpy done(&m_window->ShutterRun(), &TShutterRun::finished);
    Choose();
    // The work is on its own thread: the window shows that it goes on.
    EXPECT_TRUE(m_window->ShutterRun().Running());
    EXPECT_TRUE(m_window->findChild<QProgressBar*>(QStringLiteral("ShutterProgress"))->isVisible());
    EXPECT_TRUE(done.wait(60000));
    EXPECT_FALSE(
        m_window->findChild<QProgressBar*>(QStringLiteral("ShutterProgress"))->isVisible());
    return m_window->statusBar()->currentMessage();
  }

  QTemporaryDir m_dir;
  TScriptedDialogs* m_dialogs = nullptr;
  std::unique_ptr<TMainWindow> m_window;
};

TEST_F(ShutterWindowTest, ARecordingWithoutShuttersChangesNothingAndSaysSo) {
  OpenEvent(SilentWav(DemoLengthMs), QStringLiteral("quiet"));
  const std::size_t questions = m_dialogs->Questions.size();
  const QString said = Run();
  EXPECT_THAT(said.toStdString(), HasSubstr("nothing was changed"));
  EXPECT_EQ(Form().Session().Sync().TimeOrigin, 0);
  EXPECT_EQ(Form().Session().Sync().TimeShift, 0);
  EXPECT_FALSE(Form().Session().Sync().Following);
  EXPECT_TRUE(m_dialogs->Errors.empty());
  EXPECT_EQ(m_dialogs->Questions.size(), questions);
  EXPECT_TRUE(Form().Timeline1->onsets().empty());
}

TEST_F(ShutterWindowTest, TheUsersSynchronisationIsReplacedOnlyWhenTheUserAgrees) {
  for (bool agree : {false, true}) {
    SCOPED_TRACE(agree ? "agrees" : "declines");
    OpenEvent(DemoShutterWav(), agree ? QStringLiteral("agrees") : QStringLiteral("declines"));
    // The user tied photo two to a wrong moment.
    Form().ApplySynchronisation(1, 12345);
    const TSyncState::TPair mine{Form().Session().Sync().TimeOrigin,
                                 Form().Session().Sync().TimeShift};
    const std::size_t questions = m_dialogs->Questions.size();
    m_dialogs->QuestionAnswer = agree;

    const QString said = Run();
    ASSERT_EQ(m_dialogs->Questions.size(), questions + 1);
    EXPECT_THAT(m_dialogs->Questions.back().toStdString(),
                HasSubstr("Replace the synchronisation"));
    // It says first what was found and how far the photos would move.
    EXPECT_THAT(m_dialogs->Questions.back().toStdString(),
                testing::ContainsRegex("match [0-9]+ of the [0-9]+ photos"));
    EXPECT_THAT(m_dialogs->Questions.back().toStdString(), HasSubstr("move the photos by "));
    // Every camera's result, whole, in a window that stays, and in the
    // status text's tooltip.
    const TShutterResults* results = m_window->ShutterResults();
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    // A clear result offers nothing to pick.
    EXPECT_FALSE(results->CandidatesTable->isVisible());
    const auto& found = m_window->ShutterRun().Results();
    ASSERT_EQ(results->ResultsTable->rowCount(), int(found.size()));
    for (int row = 0; row < int(found.size()); ++row) {
      EXPECT_EQ(results->ResultsTable->item(row, 0)->text(), found[std::size_t(row)].Camera);
      EXPECT_EQ(results->ResultsTable->item(row, 2)->text(), found[std::size_t(row)].Detail);
      EXPECT_TRUE(m_window->statusBar()->toolTip().contains(found[std::size_t(row)].Detail));
      EXPECT_TRUE(said.contains(found[std::size_t(row)].Camera));
    }
    EXPECT_EQ(Form().Timeline1->onsets().size(), DemoShutterMoments().size());
    if (agree) {
      EXPECT_THAT(said.toStdString(), HasSubstr("synchronised"));
      // Each photo at its own click, which lies within the second its time names.
      for (std::size_t i = 0; i < std::size(DemoPhotos); ++i)
        EXPECT_NEAR(double(Form().Session().Sync().PhotoPosition(i)), DemoShutterMs(i), 10) << i;
      // Found again, it replaces its own result without asking.
      Run();
      EXPECT_EQ(m_dialogs->Questions.size(), questions + 1);
      // Each result applied is one change to undo: twice back is the user's own.
      QAction* undo = m_window->findChild<QAction*>(QStringLiteral("UndoAction"));
      ASSERT_NE(undo, nullptr);
      undo->trigger();
      undo->trigger();
      EXPECT_EQ(Form().Session().Sync().TimeOrigin, mine.TimeOrigin);
      EXPECT_EQ(Form().Session().Sync().TimeShift, mine.TimeShift);
    } else {
      EXPECT_THAT(said.toStdString(), HasSubstr("kept"));
      EXPECT_EQ(Form().Session().Sync().TimeOrigin, mine.TimeOrigin);
      EXPECT_EQ(Form().Session().Sync().TimeShift, mine.TimeShift);
    }
    EXPECT_TRUE(m_dialogs->Errors.empty());
  }
}

// A photo taken two hours before the recording began, first in the list,
// has no position to tie to; the others are used.
TEST_F(ShutterWindowTest, APhotoOutsideTheRecordingDoesNotStopTheResult) {
  OpenEvent(DemoShutterWav(), QStringLiteral("early"));
  tpic early = Form().Session().Sync().Photos[0];
  early.ShotTime -= 2.0 / 24;
  Form().Session().MutableSync().Photos.insert(Form().Session().MutableSync().Photos.begin(),
                                               early);
  Form().FillPhotoList();
  const QString said = Run();
  EXPECT_THAT(said.toStdString(), HasSubstr("synchronised"));
  for (std::size_t i = 0; i < std::size(DemoPhotos); ++i)
    EXPECT_NEAR(double(Form().Session().Sync().PhotoPosition(i + 1)), DemoShutterMs(i), 10) << i;
}

// The demo's photos come up at their own clicks, and show it: the list
// gives the moment to the millisecond and says "at its shutter", the
// timeline links each mark to its onset, the cameras panel counts them.
// "Forget shutter placements" returns them to the camera's placement (and
// the time in the list to the second its camera wrote); undo puts them
// back at their clicks, and undo again to before the run.
TEST_F(ShutterWindowTest, PhotosComeUpAtTheirClicksUntilForgottenAndUndoBringsThemBack) {
  OpenEvent(DemoShutterWav(), QStringLiteral("clicks"));
  QAction* forget = m_window->findChild<QAction*>(QStringLiteral("ForgetShutterAction"));
  ASSERT_NE(forget, nullptr);
  const QString said = Run();
  EXPECT_THAT(said.toStdString(), HasSubstr("synchronised"));
  EXPECT_THAT(m_window->ShutterRun().Summary().toStdString(),
              HasSubstr("6 photos at their own shutters"));
  const TSyncState& sync = Form().Session().Sync();
  const auto expectAtClicks = [&](bool at) {
    for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) {
      const QString time = CellText(Form(), int(i), 1);
      if (at) {
        EXPECT_NEAR(double(sync.PhotoPosition(i)), DemoShutterMs(i), 10) << i;
        EXPECT_TRUE(time.endsWith(QStringLiteral(" (at its shutter)"))) << time.toStdString();
        EXPECT_TRUE(time.contains(QRegularExpression(QStringLiteral("\\.[0-9]{3} "))))
            << time.toStdString();
      } else {
        EXPECT_NEAR(double(sync.PhotoPosition(i)), DemoPhotos[i].AtMs, 100) << i;
        EXPECT_FALSE(time.contains(QStringLiteral("shutter"))) << time.toStdString();
      }
    }
    std::size_t linked = 0;
    for (const TTimelineMark& mark : Form().Timeline1->marks())
      if (mark.AtShutter) {
        ++linked;
        EXPECT_NE(mark.CameraPositionMs, mark.PositionMs);
      }
    EXPECT_EQ(linked, at ? std::size(DemoPhotos) : 0u);
    Form().CamerasPanel()->Refresh();
    EXPECT_EQ(Form().CamerasPanel()->CamerasTable->item(0, 1)->text(),
              at ? QStringLiteral("6 (6 at their shutters)") : QStringLiteral("6"));
  };
  expectAtClicks(true);

  forget->trigger();
  expectAtClicks(false);
  QAction* undo = m_window->findChild<QAction*>(QStringLiteral("UndoAction"));
  ASSERT_NE(undo, nullptr);
  undo->trigger();
  expectAtClicks(true);
  // Before the run nothing placed the photos at all.
  undo->trigger();
  EXPECT_EQ(sync.AtShutterCount(), 0u);
  EXPECT_FALSE(Form().Session().HasMapping());
  m_window->findChild<QAction*>(QStringLiteral("RedoAction"))->trigger();
  expectAtClicks(true);
}

// Twelve photos five seconds apart, the recording begun after the second
// and stopped before the eleventh: one interval off fits as many photos,
// and nothing tells the offsets apart. Nothing is applied; the results
// offer the offsets, one is picked with the keyboard and undone as one
// change.
TEST_F(ShutterWindowTest, EvenlySpacedPhotosOfferTheOffsetsToPickOneUndoably) {
  constexpr int Photos = 12;
  const auto positionOf = [](int i) { return 1500 + 5000 * (i - 2); };
  const auto clickOf = [&](int i) { return positionOf(i) + 100 + 70 * i; };
  const QString folder = m_dir.filePath(QStringLiteral("interval"));
  QDir().mkpath(folder);
  for (int i = 0; i < Photos; ++i) {
    exiftest::TiffBuilder tiff(false);
    const int exif = tiff.AddIfd();
    tiff.Ascii(0, kMake, "Interval").Ascii(0, kModel, "Timer").Pointer(0, kExifOffset, exif);
    tiff.Ascii(
        exif, kDateTimeOriginal,
        QStringLiteral("2024:06:15 10:00:%1").arg(5 * i, 2, 10, QLatin1Char('0')).toStdString());
    const std::string app1 = exiftest::JpegBuilder().App1Exif(tiff.Build()).Result().substr(2);
    QByteArray jpeg = EncodeJpeg(TwoColourPicture(64, 48));
    jpeg.insert(2, QByteArray::fromStdString(app1));
    WriteFile(QDir(folder).filePath(QStringLiteral("IVL_%1.JPG").arg(i, 2, 10, QLatin1Char('0'))),
              jpeg);
  }
  shuttertest::TRecording recording(clickOf(9) + 2000, 16000, 3);
  recording.AddNoise(0.003f);
  for (int i = 2; i <= 9; ++i) recording.AddClick(clickOf(i));
  const QString wav = QDir(folder).filePath(QStringLiteral("event.wav"));
  recording.WriteWav(wav.toStdString());
  Form().OpenArguments({wav, folder});
  ASSERT_EQ(Form().Session().Sync().Photos.size(), std::size_t(Photos));

  const std::size_t questions = m_dialogs->Questions.size();
  const QString said = Run();
  EXPECT_THAT(said.toStdString(), HasSubstr("pick one"));
  EXPECT_EQ(Form().Session().Sync().TimeOrigin, 0);
  EXPECT_EQ(Form().Session().Sync().TimeShift, 0);
  EXPECT_EQ(m_dialogs->Questions.size(), questions);
  TShutterResults* results = m_window->ShutterResults();
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(results->CandidatesTable->isVisible());
  const int rows = results->CandidatesTable->rowCount();
  ASSERT_GE(rows, 2);
  // Each offset places a different photo first in the recording, about
  // where the recording's first click is; the true one puts the third there.
  int truth = -1;
  for (int row = 0; row < rows; ++row) {
    EXPECT_EQ(results->CandidatesTable->item(row, 2)->text(), QStringLiteral("8"));
    if (results->CandidatesTable->item(row, 3)->text().startsWith(QStringLiteral("IVL_02.JPG at ")))
      truth = row;
  }
  ASSERT_GE(truth, 0);

  results->activateWindow();
  results->CandidatesTable->setFocus();
  results->CandidatesTable->setCurrentCell(truth, 0);
  QTest::keyClick(results->CandidatesTable, Qt::Key_Return);
  EXPECT_EQ(m_dialogs->Questions.size(), questions);
  ASSERT_TRUE(m_dialogs->Errors.empty());
  // Whole-second times: each heard photo lies within the second before its click.
  for (int i = 2; i <= 9; ++i) {
    const double at = double(Form().Session().Sync().PhotoPosition(std::size_t(i)));
    EXPECT_LE(at, clickOf(i) + MatchToleranceMs) << i;
    EXPECT_GT(at, clickOf(i) - 1000 - MatchToleranceMs) << i;
  }
  EXPECT_THAT(results->ResultsTable->item(0, 1)->text().toStdString(), HasSubstr("offset picked"));
  EXPECT_THAT(m_window->statusBar()->currentMessage().toStdString(), HasSubstr("offset picked"));

  QAction* undo = m_window->findChild<QAction*>(QStringLiteral("UndoAction"));
  ASSERT_NE(undo, nullptr);
  ASSERT_TRUE(undo->isEnabled());
  undo->trigger();
  EXPECT_EQ(Form().Session().Sync().TimeOrigin, 0);
  EXPECT_EQ(Form().Session().Sync().TimeShift, 0);
  EXPECT_LT(Form().Session().Sync().Cameras.Leader(), 0);
  EXPECT_FALSE(undo->isEnabled());
}

TEST_F(ShutterWindowTest, WithoutARecordingOrPhotosItIsAnError) {
  Choose();
  WriteFile(m_dir.filePath(QStringLiteral("take.wav")), SilentWav(3000));
  Form().OpenArguments({m_dir.filePath(QStringLiteral("take.wav"))});
  Choose();
  EXPECT_FALSE(m_window->ShutterRun().Running());
  std::vector<std::string> texts;
  for (const auto& box : m_dialogs->Errors) texts.push_back(box.Text.toStdString());
  EXPECT_THAT(texts, testing::ElementsAre("Open a recording first.",
                                          "No photo with a capture time to match."));
}

}  // namespace
