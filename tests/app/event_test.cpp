/*
 * Checks how a recording, its photos and their synchronisation survive in a .chronolux event file:
 * written as the user works, found again through the command line or the open button, and left
 * alone when it cannot be read or replaced. The tests share one pattern: they fill the fixture's
 * folder with real files, queue the dialogs' answers, drive the window by clicks or arguments,
 * then compare the session, the widgets and the bytes on disk. Answers have to be queued before
 * the click that uses them, since the scripted dialogs stand in for the user.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <csignal>

#include "DemoEvent.h"
#include "EventFile.h"
#include "FileFaults.h"
#include "WindowFixture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// ---------------------------------------------------------------------------
// The window.

class EventWindowTest : public WindowTest {
 protected:
  // The demo's photos and a silent recording of its length, in the folder.
  void WriteDemo() {
    // Only the first camera's photos are written, so a row in the list equals an index into
    // DemoPhotos and the expected count is std::size(DemoPhotos).
    WriteDemoPhotos(m_dir.path());
    WriteRecording(QStringLiteral("event.wav"), DemoLengthMs);
  }
  // The session picks this name by itself from event.wav; the tests that look for the file here
  // rely on that rule.
  QString EventPath() const { return Path(QStringLiteral("event.chronolux")); }
  std::vector<std::string> PhotoNames() const {
    std::vector<std::string> names;
    // Names keep the session's order and are not sorted here, so ElementsAre checks the order of
    // the list as well as its content.
    for (const tpic& p : m_form->Session().Sync().Photos)
      names.push_back(QFileInfo(QString::fromStdString(p.FileName)).fileName().toStdString());
    return names;
  }
};

TEST_F(EventWindowTest, SynchronisedEventComesBackFromTheCommandLineAskingNothing) {
  WriteDemo();
  // Says yes to the question whether the photos in the recording's folder are to be loaded.
  m_dialogs->QuestionAnswer = true;
  m_dialogs->OpenAnswers.push_back(Path(QStringLiteral("event.wav")));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_EQ(m_form->Session().Sync().Photos.size(), std::size(DemoPhotos));
  // Photo three is heard at 10 s.
  m_form->TrackBar1->setValue(10000);
  // Nothing is synchronised yet, so picking row 2 leaves the recording at 10 s. The button then
  // ties that photo to 10000 ms, the TimeShift expected after reopening.
  ClickRow(2);
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
  m_form->TrackBar1->setValue(14500);  // photo four's moment
  // No row was clicked for this: following chose photo four, which is due 250 ms ahead of its
  // moment, from 14250 ms on.
  ASSERT_EQ(m_form->Session().ShownIndex(), 3);
  m_form->close();
  ASSERT_TRUE(QFileInfo::exists(EventPath()));

  auto dialogs = std::make_unique<TScriptedDialogs>();
  // The window takes ownership of the dialogs, so the plain pointer is taken before the move; it
  // may be used only while `again` lives.
  TScriptedDialogs* asked = dialogs.get();
  TForm1 again(std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()),
               std::move(dialogs));
  // Just the event file is passed: the recording, the photos, the tie and the position all have to
  // come out of it.
  again.OpenArguments({EventPath()});
  SettlePhotosOf(again);
  EXPECT_TRUE(asked->Questions.empty());
  EXPECT_TRUE(asked->Errors.empty());
  EXPECT_TRUE(again.Player().isOpen());
  EXPECT_EQ(again.Player().position(), 14500);
  EXPECT_EQ(again.TrackBar1->value(), 14500);
  EXPECT_TRUE(again.CheckBox1->isChecked());
  EXPECT_EQ(again.Session().Sync().TimeShift, 10000);
  // The first window is closed but not destroyed, so its session still serves as the reference.
  EXPECT_EQ(again.Session().Sync().TimeOrigin, m_form->Session().Sync().Photos[2].ShotTime);
  EXPECT_EQ(again.Session().ShownIndex(), 3);
  EXPECT_EQ(again.ValueListEditor1->CurrentRow(), 3);
  EXPECT_FALSE(again.Image1->Picture().isNull());
  EXPECT_EQ(again.Session().Sync().Photos.size(), std::size(DemoPhotos));
  EXPECT_EQ(again.Session().EventPath(), EventPath());
}

TEST_F(EventWindowTest, RecordingWithAnEventBesideItRestoresItAndMarksMissingPhotos) {
  WriteDemo();
  m_form->OpenArguments({Path(QStringLiteral("event.wav")), m_dir.path()});
  ASSERT_EQ(m_form->Session().Sync().Photos.size(), std::size(DemoPhotos));
  ASSERT_TRUE(QFileInfo::exists(EventPath()));  // photos were loaded: kept by itself
  // The event already names this photo. Removing it now makes row 1 the missing one.
  ASSERT_TRUE(QFile::remove(Path(QStringLiteral("DSC_0102.JPG"))));

  m_dialogs->OpenAnswers.push_back(Path(QStringLiteral("event.wav")));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  EXPECT_TRUE(m_dialogs->Questions.empty());  // the event answers it
  // A missing photo keeps its row, so the rows after it do not shift; it is only struck out.
  EXPECT_EQ(m_form->Session().Sync().Photos.size(), std::size(DemoPhotos));
  EXPECT_TRUE(CellData(*m_form, 1, 0, Qt::FontRole).value<QFont>().strikeOut());
  EXPECT_FALSE(CellData(*m_form, 0, 0, Qt::FontRole).value<QFont>().strikeOut());
  EXPECT_EQ(m_form->Session().EventNotice(),
            QStringLiteral("1 photo of this event is missing; it is marked in the list."));
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

// The event is built by hand with no shown photo set, so the window has to work it out from the
// position and the tie.
TEST_F(EventWindowTest, AFollowingEventWithoutAShownPhotoShowsThePhotoOfItsMoment) {
  WriteDemo();
  TEvent event;
  event.Recording = Path(QStringLiteral("event.wav"));
  // The division cuts a moment to whole seconds, as a camera's clock would: 14500 ms gives
  // 14:30:14.
  for (std::size_t i = 0; i < std::size(DemoPhotos); ++i)
    event.Photos.push_back(
        {QFile::encodeName(Path(QString::fromLatin1(DemoPhotos[i].FileName))).toStdString(),
         At(2024, 6, 15, 14, 30, DemoPhotos[i].AtMs / 1000)});
  event.TimeOrigin = event.Photos[0].ShotTime;
  event.TimeShift = DemoPhotos[0].AtMs;
  event.Following = true;
  // Photo two is due from about 6.75 s and photo three only from about 9.75 s, so 8 s falls to
  // index 1.
  event.Position = 8000;  // photo two (7 s) is on
  WriteEventFile(event, EventPath());
  m_form->OpenArguments({EventPath()});
  SettlePhotos();
  EXPECT_EQ(m_form->Session().ShownIndex(), 1);
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 1);
  EXPECT_FALSE(m_form->Image1->Picture().isNull());
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(EventWindowTest, CommandLineRecordingWithPhotosAndFoldersAsksNothing) {
  WriteDemo();
  QDir(m_dir.path()).mkdir(QStringLiteral("more"));
  WriteFile(Path(QStringLiteral("more/extra shot.jpg")), DemoPhotoFile(0));
  m_form->OpenArguments({Path(QStringLiteral("event.wav")), Path(QStringLiteral("more")),
                         Path(QStringLiteral("DSC_0104.JPG"))});
  EXPECT_TRUE(m_dialogs->Questions.empty());
  EXPECT_TRUE(m_dialogs->Errors.empty());
  // The other demo photos lie beside the recording, yet only those named or inside the named
  // folder are loaded.
  EXPECT_THAT(PhotoNames(), ElementsAre("extra shot.jpg", "DSC_0104.JPG"));
  // Loading photos ties nothing: without a synchronisation the shift stays 0 and following stays
  // off.
  EXPECT_EQ(m_form->Session().Sync().TimeShift, 0);
  EXPECT_FALSE(m_form->CheckBox1->isChecked());
}

TEST_F(EventWindowTest, DroppedRecordingAndPhotosOpenAsTheDialogsWould) {
  WriteDemo();
  QMimeData data;
  // The recording stands between two photos, so it has to be recognised wherever it is in the
  // list.
  data.setUrls({QUrl::fromLocalFile(Path(QStringLiteral("DSC_0101.JPG"))),
                QUrl::fromLocalFile(Path(QStringLiteral("event.wav"))),
                QUrl::fromLocalFile(Path(QStringLiteral("DSC_0103.JPG")))});
  // Qt delivers a drop to where the drag entered.
  QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Both events only point to `data`, which therefore has to outlive them.
  QCoreApplication::sendEvent(m_form.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(m_form.get(), &drop);
  EXPECT_TRUE(m_form->Player().isOpen());
  EXPECT_THAT(PhotoNames(), ElementsAre("DSC_0101.JPG", "DSC_0103.JPG"));
  EXPECT_TRUE(m_dialogs->Questions.empty());
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(EventWindowTest, AnEventThatFailedToLoadIsNeverWrittenOver) {
  WriteDemo();
  // JSON cut off in the middle of a key, as an interrupted write would leave it.
  const QByteArray broken = "{\"chronolux\": \"event\", \"version\": 1, \"recor";
  WriteFile(EventPath(), broken);
  m_dialogs->QuestionAnswer = true;
  m_dialogs->OpenAnswers.push_back(Path(QStringLiteral("event.wav")));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_EQ(ErrorTexts().size(), 1u);
  EXPECT_THAT(ErrorTexts()[0].toStdString(), StartsWith("Cannot open event \"event.chronolux\""));
  // The recording opened without it, and the photos came from the folder.
  EXPECT_TRUE(m_form->Player().isOpen());
  EXPECT_EQ(m_form->Session().Sync().Photos.size(), std::size(DemoPhotos));
  // Synchronising and closing are both occasions to save, so the unchanged bytes below show that
  // neither touched the unreadable file.
  ClickRow(0);
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
  m_form->close();
  EXPECT_EQ(ReadAll(EventPath()), broken);
  EXPECT_THAT(m_form->Session().EventNotice().toStdString(), HasSubstr("Save event as"));

  // Saved elsewhere on request, and from then on there.
  const QString elsewhere = Path(QStringLiteral("kept.chronolux"));
  m_form->SaveEventAs(elsewhere);
  EXPECT_EQ(ReadEventFile(elsewhere).Photos.size(), std::size(DemoPhotos));
  EXPECT_EQ(m_form->Session().EventPath(), elsewhere);
}

TEST_F(EventWindowTest, AnEventFileThatCannotBeOpenedChangesNothing) {
  WriteDemo();
  m_form->OpenArguments({Path(QStringLiteral("event.wav")), m_dir.path()});
  const std::size_t photos = m_form->Session().Sync().Photos.size();
  TEvent orphan;
  // This file is never created, so the event itself reads well and fails only on its recording.
  orphan.Recording = Path(QStringLiteral("gone.wav"));
  WriteEventFile(orphan, Path(QStringLiteral("orphan.chronolux")));
  m_dialogs->OpenAnswers.push_back(Path(QStringLiteral("orphan.chronolux")));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  EXPECT_THAT(
      ErrorTexts(),
      ElementsAre(QStringLiteral("Cannot open event \"orphan.chronolux\": its recording \"%1\" is "
                                 "missing.")
                      .arg(Path(QStringLiteral("gone.wav")))));
  // The event opened first has to stay whole: its recording, its photos and its path, so that
  // later saves still go to it.
  EXPECT_TRUE(m_form->Player().isOpen());
  EXPECT_EQ(m_form->Session().Sync().Photos.size(), photos);
  EXPECT_EQ(m_form->Session().EventPath(), EventPath());
}

TEST_F(EventWindowTest, ASaveThatFailsIsToldOnceInTheWindow) {
  WriteDemo();
  m_form->OpenArguments({Path(QStringLiteral("event.wav")), m_dir.path()});
  const QByteArray before = ReadAll(EventPath());
  ASSERT_FALSE(before.isEmpty());
  QSignalSpy notices(&m_form->Session(), &TSession::eventNoticeChanged);
  {
    // One byte less than the event takes now, so a save at least as long as the present file
    // fails. The limit ends with this block.
    const TFileSizeLimit limit(std::size_t(before.size()) - 1);
    ClickRow(1);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
    ClickRow(2);
    QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
  }
  // Two synchronisations mean two failed saves, but the notice changes only at the first.
  EXPECT_EQ(notices.count(), 1);
  EXPECT_THAT(m_form->Session().EventNotice().toStdString(),
              StartsWith("Cannot save event \"event.chronolux\""));
  EXPECT_TRUE(m_dialogs->Errors.empty());
  // A failed save leaves the previous event complete instead of cut short.
  EXPECT_EQ(ReadAll(EventPath()), before);
  // Once the disk takes it again, the next change is saved and the notice goes.
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
  EXPECT_TRUE(m_form->Session().EventNotice().isEmpty());
  // Row 2 is still selected, so the last click ties photo three again and its time is the origin
  // in the file.
  EXPECT_EQ(ReadEventFile(EventPath()).TimeOrigin, m_form->Session().Sync().Photos[2].ShotTime);
}

}  // namespace
