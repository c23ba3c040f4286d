/*
 * Drives the program's main window through its menus, dialogs, status bar and stored settings, and
 * starts the built program as a separate process for its command line options. The fixture's Make
 * builds a window whose dialogs return answers queued in advance, and points it at one settings
 * file in the test's folder. A test that builds a second window after the first is gone thus plays
 * the next run of the program. Answers must be queued before the action that asks for them, and
 * exports end later, so the tests keep the event loop running until Exporting turns false.
 */
#include "MainWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>

#include "CamerasPanel.h"
#include "DemoEvent.h"
#include "EventFile.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"
#include "WindowFixture.h"

namespace {

using testing::ElementsAre;

// The program's window around a scripted window, its habits in a file of
// the test's own.
class MainWindowTest : public testing::Test {
 protected:
  // The raw pointer is taken before the dialogs are moved into the form, since afterwards there is
  // no other way to reach them. A second call points m_dialogs at the new window's dialogs, so
  // queued answers and recorded errors do not carry over from one window to the next.
  std::unique_ptr<TMainWindow> Make() {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    m_dialogs = dialogs.get();
    auto form = std::make_unique<TForm1>(
        std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()), std::move(dialogs));
    // The settings path is the same at each call within a test, which is how a later window finds
    // what an earlier one stored.
    return std::make_unique<TMainWindow>(
        std::move(form), std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("habits.ini")),
                                                     QSettings::IniFormat));
  }

  // An event of its own recording in the test's folder.
  QString WriteEvent(const QString& name) {
    // The recording is written to disk first, so the path stored in the event leads to a real file
    // when the event is opened.
    const QString recording = m_dir.filePath(name + QStringLiteral(".wav"));
    WriteFile(recording, SilentWav(3000));
    TEvent event;
    event.Recording = recording;
    const QString path = m_dir.filePath(name + QStringLiteral(".chronolux"));
    WriteEventFile(event, path);
    return path;
  }

  // The demo event, photo three tied to its moment.
  QString WriteDemoEvent() {
    // Recording, photos and event file all go straight into m_dir, which is why the export tests
    // expect offers such as demo.mp4, corrected and demo-web in that same folder.
    TEvent event;
    event.Recording = m_dir.filePath(QStringLiteral("demo.wav"));
    WriteFile(event.Recording, SilentWav(DemoLengthMs));
    for (std::size_t i = 0; i < std::size(DemoPhotos); ++i) {
      const QString path = m_dir.filePath(QString::fromLatin1(DemoPhotos[i].FileName));
      WriteFile(path, DemoPhotoFile(i));
      event.Photos.push_back(
          {path.toStdString(), ParseExifDateTime(DemoExifTime(DemoPhotos[i].AtMs))});
    }
    // Index 2 is the third photo. Its shot time is paired with its AtMs, and the shot times of the
    // others come from their own AtMs through the same DemoExifTime, so one pair is enough to tie
    // the whole set to the recording.
    event.TimeOrigin = event.Photos[2].ShotTime;
    event.TimeShift = DemoPhotos[2].AtMs;
    const QString eventPath = m_dir.filePath(QStringLiteral("demo.chronolux"));
    WriteEventFile(event, eventPath);
    return eventPath;
  }

  // GoogleTest builds a new fixture for each test, so no test sees another's files or habits.ini.
  // The folder is deleted with the fixture.
  QTemporaryDir m_dir;
  // Not owned: the form receives the dialogs, so this may be read only while the window from the
  // latest Make is alive. That is why tests with an inner block check Errors before the block
  // ends.
  TScriptedDialogs* m_dialogs = nullptr;
};

TEST_F(MainWindowTest, FileMenuHoldsTheEventsActionsAboveTheUntouchedWindow) {
  const auto window = Make();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QMenu* file = window->menuBar()->findChild<QMenu*>(QStringLiteral("FileMenu"));
  ASSERT_NE(file, nullptr);
  std::vector<std::string> names;
  // The action that stands for a submenu is created by the menu, and the name sits on the menu
  // itself, hence RecentMenu is read through menu(). Separators are skipped, so the test fixes the
  // order of the entries but not their grouping.
  for (const QAction* action : file->actions())
    if (!action->isSeparator())
      names.push_back(action->menu() ? action->menu()->objectName().toStdString()
                                     : action->objectName().toStdString());
  EXPECT_THAT(names, ElementsAre("OpenRecordingAction", "AddRecordingAction", "OpenPhotosAction",
                                 "AddPhotosAction", "OpenEventAction", "RecentMenu",
                                 "SaveEventAsAction", "ExportAction", "QuitAction"));
  EXPECT_EQ(window->centralWidget(), &window->Form());
  // The geometry is relative to the panel's parent, so the menu bar above the form must not shift
  // or stretch it.
  EXPECT_EQ(window->Form().Panel1->geometry(), QRect(0, 0, 779, 90));
  EXPECT_EQ(window->windowTitle(), window->Form().windowTitle());
}

TEST_F(MainWindowTest, RecentEventsAndTheWindowsPlaceAreKeptBetweenRuns) {
  QStringList events;
  {
    const auto window = Make();
    window->show();
    // Ten events are two more than the list holds, so events 0 and 1 have to drop out.
    for (int i = 0; i < 10; ++i) {
      events << WriteEvent(QStringLiteral("event %1").arg(i));
      window->Form().OpenArguments({events.back()});
    }
    window->resize(900, 700);
    window->Form().Splitter1->setSizes({300, 597});
    ASSERT_TRUE(m_dialogs->Errors.empty());
    // The end of the block destroys the window and its QSettings, which writes out pending values
    // before the next Make opens the same file.
    window->close();
  }
  const auto again = Make();
  again->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
  // The latest first, eight of them.
  QStringList expected;
  // Counts from 9 down to 2, which gives eight paths with the event opened last in front.
  for (int i = 9; i >= 2; --i) expected << events[i];
  EXPECT_EQ(again->RecentEvents(), expected);
  // Eight actions for eight events: the menu has no extra entry or separator.
  EXPECT_EQ(again->RecentMenu()->actions().size(), 8);
  EXPECT_EQ(again->size(), QSize(900, 700));
  EXPECT_EQ(again->Form().Splitter1->sizes().front(), 300);

  // A recent entry opens its event; it moves to the top.
  again->RecentMenu()->actions().at(3)->trigger();
  // The list starts 9, 8, 7, 6, so the entry at index 3 is event 6. The size stays at 8 below
  // because the entry is moved, not added a second time.
  EXPECT_EQ(again->Form().Session().EventPath(), events[6]);
  EXPECT_EQ(again->RecentEvents().front(), events[6]);
  EXPECT_EQ(again->RecentEvents().size(), 8);
}

TEST_F(MainWindowTest, TheEventSavedBesideANewRecordingIsRecentAtTheNextRun) {
  const QString take = m_dir.filePath(QStringLiteral("take.wav"));
  WriteFile(take, SilentWav(3000));
  const QString photo = m_dir.filePath(QStringLiteral("a.jpg"));
  WriteFile(photo, DemoPhotoFile(0));
  {
    const auto window = Make();
    window->show();
    // With no settings file yet the list is empty, and an empty list disables the menu.
    EXPECT_FALSE(window->RecentMenu()->isEnabled());
    // A recording and its photos, no event file yet: the first run of a new user.
    window->Form().OpenArguments({take, photo});
    ASSERT_EQ(window->Form().Session().Sync().Photos.size(), 1u);
    window->close();
    ASSERT_TRUE(m_dialogs->Errors.empty());
  }
  // No save answer was queued and no error was recorded, so the event file got here without the
  // user being asked for a path.
  const QString beside = EventPathBeside(take);
  ASSERT_TRUE(QFileInfo::exists(beside));
  // The first pass shows that the saved event reached the list. The second shows that a run which
  // opened nothing did not wipe it.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const auto again = Make();
    again->show();
    EXPECT_EQ(again->RecentEvents(), QStringList{beside});
    EXPECT_TRUE(again->RecentMenu()->isEnabled());
    EXPECT_TRUE(again->RecentMenu()->menuAction()->isEnabled());
    // A run that opens nothing keeps the list for the next.
    again->close();
  }
}

TEST_F(MainWindowTest, SaveEventAsWritesWhereTheUserChose) {
  const auto window = Make();
  window->Form().OpenArguments({WriteEvent(QStringLiteral("take"))});
  // The answer has no extension; the file is expected as copy.chronolux, so the suffix is added on
  // the way.
  m_dialogs->SaveAnswers.push_back(m_dir.filePath(QStringLiteral("copy")));
  window->SaveEventAsFromDialog();
  const QString copy = m_dir.filePath(QStringLiteral("copy.chronolux"));
  // The copy still names take.wav as its recording: saving under another name writes a new event
  // file and leaves the reference to the sound as it was.
  EXPECT_EQ(ReadEventFile(copy).Recording, m_dir.filePath(QStringLiteral("take.wav")));
  // The session moves on to the copy, and the copy heads the recent list, just as if it had been
  // opened.
  EXPECT_EQ(window->Form().Session().EventPath(), copy);
  EXPECT_EQ(window->RecentEvents().front(), copy);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(MainWindowTest, ExportRunsBesideTheWindowWithProgressAndCancelLeavesNothing) {
  const auto window = Make();
  window->show();
  // Without a recording there is nothing to export.
  window->findChild<QAction*>(QStringLiteral("ExportAction"))->trigger();
  // This one error stays in the list. The later checks for a size of 1 therefore mean that nothing
  // after it failed.
  ASSERT_EQ(m_dialogs->Errors.size(), 1u);
  EXPECT_TRUE(m_dialogs->ExportDialogs.empty());

  window->Form().OpenArguments({WriteDemoEvent()});
  ASSERT_EQ(m_dialogs->Errors.size(), 1u);

  // Both widgets are looked up once and used for the two exports below, so they have to outlive
  // the first one.
  auto* progress = window->findChild<QProgressBar*>(QStringLiteral("ExportProgress"));
  auto* cancel = window->findChild<QPushButton*>(QStringLiteral("ExportCancel"));
  ASSERT_TRUE(progress && cancel);
  EXPECT_FALSE(progress->isVisible());

  TExportDialog choice;
  choice.Video = true;
  choice.VideoPath = m_dir.filePath(QStringLiteral("demo.mp4"));
  choice.VideoHeight = 720;
  choice.Labels = true;
  choice.LabelsPath = m_dir.filePath(QStringLiteral("demo.txt"));
  m_dialogs->ExportAnswers.push_back(choice);
  window->findChild<QAction*>(QStringLiteral("ExportAction"))->trigger();
  // The dialog offered outputs beside the recording.
  ASSERT_EQ(m_dialogs->ExportDialogs.size(), 1u);
  // ExportDialogs holds what the dialog was filled with when it opened, before the queued answer
  // replaced it, so these are the window's own suggestions.
  EXPECT_EQ(m_dialogs->ExportDialogs[0].VideoPath, m_dir.filePath(QStringLiteral("demo.mp4")));
  EXPECT_EQ(m_dialogs->ExportDialogs[0].PhotosDir, m_dir.filePath(QStringLiteral("corrected")));

  // The window goes on while the worker exports, and shows its progress.
  EXPECT_TRUE(window->Exporting());
  EXPECT_TRUE(progress->isVisible());
  int most = 0;
  // qWait runs the event loop, which lets the window take in the worker's progress. The highest
  // value is kept because the bar may be reset once the export is over.
  while (window->Exporting()) {
    QTest::qWait(10);
    most = std::max(most, progress->value());
  }
  EXPECT_GT(most, 0);
  EXPECT_FALSE(progress->isVisible());
  EXPECT_TRUE(QFileInfo(choice.VideoPath).size() > 0);
  EXPECT_TRUE(QFileInfo(choice.LabelsPath).size() > 0);
  // Two files, the video and the labels, since nothing else was ticked in the choice.
  EXPECT_EQ(window->statusBar()->currentMessage(),
            QStringLiteral("Export finished: 2 file(s) written"));
  EXPECT_EQ(m_dialogs->Errors.size(), 1u);

  // Cancelled at once: nothing is written.
  choice.VideoPath = m_dir.filePath(QStringLiteral("again.mp4"));
  // New names keep the files of the finished export from being mistaken for output of the
  // cancelled one.
  choice.LabelsPath = m_dir.filePath(QStringLiteral("again.txt"));
  m_dialogs->ExportAnswers.push_back(choice);
  // Hidden files are listed too, so a temporary file left under a dotted name would also show up.
  // The listing must be taken before the export starts.
  const QStringList before = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
  window->findChild<QAction*>(QStringLiteral("ExportAction"))->trigger();
  // The click follows the trigger with no wait between them, so the export is cancelled while it
  // is still running. The worker stops in its own time, hence the wait of up to 60 seconds.
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(RunEventsUntil([&] { return !window->Exporting(); }, 60000));
  EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Export cancelled"));
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), before);
  EXPECT_EQ(m_dialogs->Errors.size(), 1u);
}

TEST_F(MainWindowTest, TheOfferedCopiesFolderIsMadeByTheExportAndLeftOnlyWhenItIsDone) {
  const auto window = Make();
  window->show();
  window->Form().OpenArguments({WriteDemoEvent()});
  const QString corrected = m_dir.filePath(QStringLiteral("corrected"));
  // Offering the folder must not create it, so it has to be missing before the export as well.
  ASSERT_FALSE(QFileInfo::exists(corrected));

  // Cancelled at once: the folder made for it goes again.
  TExportDialog choice;
  choice.Video = true;
  choice.VideoPath = m_dir.filePath(QStringLiteral("demo.mp4"));
  choice.VideoHeight = 720;
  choice.Photos = true;
  choice.PhotosDir = corrected;
  m_dialogs->ExportAnswers.push_back(choice);
  window->ExportFromDialog();
  // The suggested folder equals the chosen one, which makes this the case of a user who accepts
  // the offer unchanged.
  ASSERT_EQ(m_dialogs->ExportDialogs.back().PhotosDir, corrected);
  window->findChild<QPushButton*>(QStringLiteral("ExportCancel"))->click();
  ASSERT_TRUE(RunEventsUntil([&] { return !window->Exporting(); }, 60000));
  EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Export cancelled"));
  EXPECT_FALSE(QFileInfo::exists(corrected));

  // The folder the dialog suggests, ticked as it is.
  choice.Video = false;
  // Photos is still ticked from the first round, so this export writes the photo copies alone and
  // is left to finish.
  m_dialogs->ExportAnswers.push_back(choice);
  window->ExportFromDialog();
  ASSERT_TRUE(RunEventsUntil([&] { return !window->Exporting(); }, 60000));
  EXPECT_TRUE(m_dialogs->Errors.empty());
  // One file for each demo photo; a leftover from the cancelled round would raise the count.
  EXPECT_EQ(QDir(corrected).entryList(QDir::Files).size(), qsizetype(std::size(DemoPhotos)));
}

TEST_F(MainWindowTest, WebPageIsOfferedBesideTheRecordingAndExported) {
  const auto window = Make();
  window->show();
  window->Form().OpenArguments({WriteDemoEvent()});
  TExportDialog choice;
  choice.Video = false;
  choice.Web = true;
  // Differs on purpose from the suggested demo-web, so the checks on index.html show that the
  // user's folder is used and not the offer.
  choice.WebDir = m_dir.filePath(QStringLiteral("page"));
  m_dialogs->ExportAnswers.push_back(choice);
  window->ExportFromDialog();
  ASSERT_EQ(m_dialogs->ExportDialogs.size(), 1u);
  EXPECT_EQ(m_dialogs->ExportDialogs[0].WebDir, m_dir.filePath(QStringLiteral("demo-web")));
  ASSERT_TRUE(RunEventsUntil([&] { return !window->Exporting(); }, 60000));
  EXPECT_TRUE(m_dialogs->Errors.empty());
  EXPECT_TRUE(QFileInfo(choice.WebDir + QStringLiteral("/index.html")).size() > 0);
  EXPECT_EQ(QDir(choice.WebDir + QStringLiteral("/photos")).entryList(QDir::Files).size(),
            qsizetype(std::size(DemoPhotos)));
}

TEST_F(MainWindowTest, SaveEventAsHasItsKeysOnEveryDesktop) {
  const auto window = Make();
  const auto* save = window->findChild<QAction*>(QStringLiteral("SaveEventAsAction"));
  ASSERT_NE(save, nullptr);
  // Qt's standard Save As sequence is empty on some platforms, so the keys are compared with a
  // literal sequence instead.
  EXPECT_EQ(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
}

TEST(ProgramCommandLine, HelpAndVersionPrintWithoutADisplayTheVersionTheCaptionShows) {
  // Without these variables a Unix program that tried to open a window would fail at start.
  // QT_QPA_PLATFORM goes too, as it could select a platform that needs no display and hide the
  // problem.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  // The caption of a window: "Chronolux Version X.Y-alpha [concept]".
  const TForm1 form(std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()),
                    std::make_unique<TScriptedDialogs>());
  const QString caption = form.windowTitle();
  // The 8 is the length of "Version " with its space. In "Chronolux Version 0.1-alpha [concept]"
  // the word is found at 10, so from is 18, the next space is at 27, and the nine characters
  // between are "0.1-alpha".
  const qsizetype from = caption.indexOf(QStringLiteral("Version ")) + 8;
  const QString version = caption.mid(from, caption.indexOf(u' ', from) - from);
  ASSERT_TRUE(version.startsWith(QStringLiteral("0.1"))) << caption.toStdString();

  struct TCase {
    QStringList Arguments;
    QString Says;
  };
  const TCase cases[] = {
      {{QStringLiteral("--version")}, QStringLiteral("Chronolux ") + version + u'\n'},
      {{QStringLiteral("-v")}, QStringLiteral("Chronolux ") + version + u'\n'},
      {{QStringLiteral("--help")},
       QStringLiteral("[EVENT.chronolux | RECORDING [PHOTO | FOLDER]...]")},
      {{QStringLiteral("some.wav"), QStringLiteral("-h")}, QStringLiteral("--version")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
    QProcess program;
    program.setProcessEnvironment(environment);
    // CHRONOLUX_PROGRAM must be a macro that expands to a string literal, as QStringLiteral
    // accepts nothing else.
    program.start(QStringLiteral(CHRONOLUX_PROGRAM), c.Arguments);
    // Also fails when the program could not be started, so the output below comes from a process
    // that really ran.
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    if (c.Arguments.front().startsWith(QStringLiteral("-v")))
      EXPECT_EQ(out, c.Says);
    else
      EXPECT_TRUE(out.contains(c.Says)) << out.toStdString();
  }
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
  // findChild searches the whole tree of children, so the list is found from the main window even
  // though it is shown in a window of its own.
  auto* list = window->findChild<QTableWidget*>(QStringLiteral("ShortcutsList"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->window()->isVisible());
  EXPECT_FALSE(list->window()->isModal());
  const QList<QAction*>& keys = window->Form().KeyActions();
  // One row for each key action of the form, so a key added there has to appear in the list too.
  ASSERT_EQ(list->rowCount(), keys.size());
  QStringList listed;
  // Joins the two columns into one text, such as "Left" and "Back 5 s" into "Left Back 5 s". A key
  // paired with the wrong action is then not found.
  for (int row = 0; row < list->rowCount(); ++row)
    listed << list->item(row, 0)->text() + u' ' + list->item(row, 1)->text();
  for (const char* expected :
       {"Left Back 5 s", "Shift+Right Forward 1 s", "PgDown Next photo", "PgUp Previous photo",
        "Home To the start", "End To the end", "Space Play / pause", "[ Slower", "] Faster",
        "Backspace Normal speed"})
    EXPECT_TRUE(listed.contains(QString::fromLatin1(expected))) << expected;
}

TEST_F(MainWindowTest, AnotherEventClearsWhatTheStatusBarSaidOfThePreviousOne) {
  const auto window = Make();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->Form().OpenArguments({WriteEvent(QStringLiteral("one"))});
  // The message is set by hand, in the words an export ends with, which saves running one here.
  window->statusBar()->showMessage(QStringLiteral("Export finished: 16 file(s) written"));
  window->Form().OpenArguments({WriteEvent(QStringLiteral("two"))});
  EXPECT_EQ(window->statusBar()->currentMessage(), QString());
  const QString recording = m_dir.filePath(QStringLiteral("three.wav"));
  // The second half opens a bare recording with no event file, a different way in that must clear
  // the message as well.
  WriteFile(recording, SilentWav(3000));
  window->statusBar()->showMessage(QStringLiteral("Export finished: 16 file(s) written"));
  window->Form().OpenArguments({recording});
  EXPECT_EQ(window->statusBar()->currentMessage(), QString());
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(MainWindowTest, ListColumnWidthsTheUserSetAreKeptBetweenRuns) {
  const QString recording = m_dir.filePath(QStringLiteral("take.wav"));
  WriteFile(recording, SilentWav(3000));
  const QString photo = m_dir.filePath(QStringLiteral("IMG_3012_with_a_long_name.jpg"));
  WriteFile(photo, EncodeJpeg(QImage(8, 8, QImage::Format_RGB32)));
  // Declared outside the block because the second window's width is compared with what the first
  // one measured.
  int fitted = 0;
  {
    const auto window = Make();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->Form().OpenArguments({recording, photo});
    QHeaderView* header = window->Form().ValueListEditor1->horizontalHeader();
    fitted = header->sectionSize(0);
    // Fitted to the name, not cut.
    EXPECT_GE(fitted, window->Form().ValueListEditor1->fontMetrics().horizontalAdvance(
                          QFileInfo(photo).fileName()));
    // The 57 extra pixels make a width that fitting to the name would not give, so finding it
    // again means it was stored.
    header->resizeSection(0, fitted + 57);
    window->close();
  }
  const auto window = Make();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->Form().OpenArguments({recording, photo});
  // Fills the list once more after opening, since a refill must not fit the column to its contents
  // again and lose the user's width.
  window->Form().FillPhotoList();
  EXPECT_EQ(window->Form().ValueListEditor1->horizontalHeader()->sectionSize(0), fitted + 57);
}

TEST_F(MainWindowTest, CtrlKOpensAndClosesTheCamerasPanel) {
  const auto window = Make();
  window->show();
  // Shortcuts are matched against the active window, so the key press waits until this one is
  // active.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->Form().ValueListEditor1->setFocus();
  QTest::keyClick(window->Form().ValueListEditor1, Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(window->Form().CamerasPanel()->isVisible());
  // The panel may have become the active window when it opened, so the main window is activated
  // again before the second press.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window->Form().ValueListEditor1, Qt::Key_K, Qt::ControlModifier);
  EXPECT_FALSE(window->Form().CamerasPanel()->isVisible());
}

}  // namespace
