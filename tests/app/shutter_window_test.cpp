// "Synchronise by shutter sounds" in the program's window: progress and
// result in the status bar, a clear result applied, the user's own
// synchronisation replaced only when the user agrees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>

#include "DemoEvent.h"
#include "MainWindow.h"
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
      for (std::size_t i = 0; i < std::size(DemoPhotos); ++i)
        EXPECT_NEAR(double(Form().Session().Sync().PhotoPosition(i)), DemoPhotos[i].AtMs, 100) << i;
      // Found again, it replaces its own result without asking.
      Run();
      EXPECT_EQ(m_dialogs->Questions.size(), questions + 1);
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
    EXPECT_NEAR(double(Form().Session().Sync().PhotoPosition(i + 1)), DemoPhotos[i].AtMs, 100) << i;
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
