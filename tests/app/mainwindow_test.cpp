#include "MainWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>

#include "EventFile.h"
#include "WindowFixture.h"

namespace {

using testing::ElementsAre;

// The program's window around a scripted window, its habits in a file of
// the test's own.
class MainWindowTest : public testing::Test {
 protected:
  std::unique_ptr<TMainWindow> Make() {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    m_dialogs = dialogs.get();
    auto form = std::make_unique<TForm1>(
        std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()), std::move(dialogs));
    return std::make_unique<TMainWindow>(
        std::move(form), std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("habits.ini")),
                                                     QSettings::IniFormat));
  }

  // An event of its own recording in the test's folder.
  QString WriteEvent(const QString& name) {
    const QString recording = m_dir.filePath(name + QStringLiteral(".wav"));
    WriteFile(recording, SilentWav(3000));
    TEvent event;
    event.Recording = recording;
    const QString path = m_dir.filePath(name + QStringLiteral(".chronolux"));
    WriteEventFile(event, path);
    return path;
  }

  QTemporaryDir m_dir;
  TScriptedDialogs* m_dialogs = nullptr;
};

TEST_F(MainWindowTest, FileMenuHoldsTheEventsActionsAboveTheUntouchedWindow) {
  const auto window = Make();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QMenu* file = window->menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu"));
  ASSERT_NE(file, nullptr);
  std::vector<std::string> names;
  for (const QAction* action : file->actions())
    if (!action->isSeparator())
      names.push_back(action->menu() ? action->menu()->objectName().toStdString()
                                     : action->objectName().toStdString());
  EXPECT_THAT(names, ElementsAre("OpenRecordingAction", "OpenPhotosAction", "OpenEventAction",
                                 "RecentMenu", "SaveEventAsAction", "QuitAction"));
  EXPECT_EQ(window->centralWidget(), &window->Form());
  EXPECT_EQ(window->Form().Panel1->geometry(), QRect(0, 0, 779, 90));
  EXPECT_EQ(window->windowTitle(), window->Form().windowTitle());
}

TEST_F(MainWindowTest, RecentEventsAndTheWindowsPlaceAreKeptBetweenRuns) {
  QStringList events;
  {
    const auto window = Make();
    window->show();
    for (int i = 0; i < 10; ++i) {
      events << WriteEvent(QStringLiteral("event %1").arg(i));
      window->Form().OpenArguments({events.back()});
    }
    window->resize(900, 700);
    window->Form().Splitter1->setSizes({300, 597});
    ASSERT_TRUE(m_dialogs->Errors.empty());
    window->close();
  }
  const auto again = Make();
  again->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
  // The latest first, eight of them.
  QStringList expected;
  for (int i = 9; i >= 2; --i) expected << events[i];
  EXPECT_EQ(again->RecentEvents(), expected);
  EXPECT_EQ(again->RecentMenu()->actions().size(), 8);
  EXPECT_EQ(again->size(), QSize(900, 700));
  EXPECT_EQ(again->Form().Splitter1->sizes().front(), 300);

  // A recent entry opens its event; it moves to the top.
  again->RecentMenu()->actions().at(3)->trigger();
  EXPECT_EQ(again->Form().EventPath(), events[6]);
  EXPECT_EQ(again->RecentEvents().front(), events[6]);
  EXPECT_EQ(again->RecentEvents().size(), 8);
}

TEST_F(MainWindowTest, SaveEventAsWritesWhereTheUserChose) {
  const auto window = Make();
  window->Form().OpenArguments({WriteEvent(QStringLiteral("take"))});
  m_dialogs->SaveAnswers.push_back(m_dir.filePath(QStringLiteral("copy")));
  window->SaveEventAsFromDialog();
  const QString copy = m_dir.filePath(QStringLiteral("copy.chronolux"));
  EXPECT_EQ(ReadEventFile(copy).Recording, m_dir.filePath(QStringLiteral("take.wav")));
  EXPECT_EQ(window->Form().EventPath(), copy);
  EXPECT_EQ(window->RecentEvents().front(), copy);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(MainWindowTest, HelpListsTheKeysInAWindowThatLetsTheMainOneBeUsed) {
  const auto window = Make();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* help = window->menuBar()->findChild<QMenu*>(QStringLiteral("HelpMenu"));
  ASSERT_NE(help, nullptr);
  auto* shortcuts = help->findChild<QAction*>(QStringLiteral("ShortcutsAction"));
  ASSERT_NE(shortcuts, nullptr);
  shortcuts->trigger();
  auto* list = window->findChild<QTableWidget*>(QStringLiteral("ShortcutsList"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->window()->isVisible());
  EXPECT_FALSE(list->window()->isModal());
  const QList<QAction*>& keys = window->Form().KeyActions();
  ASSERT_EQ(list->rowCount(), keys.size());
  QStringList listed;
  for (int row = 0; row < list->rowCount(); ++row)
    listed << list->item(row, 0)->text() + u' ' + list->item(row, 1)->text();
  for (const char* expected :
       {"Left Back 5 s", "Shift+Right Forward 1 s", "PgDown Next photo", "PgUp Previous photo",
        "Home To the start", "End To the end", "Space Play / pause", "[ Slower", "] Faster",
        "Backspace Normal speed"})
    EXPECT_TRUE(listed.contains(QString::fromLatin1(expected))) << expected;
}

}  // namespace
