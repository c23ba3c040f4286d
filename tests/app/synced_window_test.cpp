// The window with a synchronised event: synchronising, following, clicks
// and keys on the list, and what the list, the row and the photo agree on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

// jerror.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <cstdio>

#include "Timeline.h"
#include "WindowFixture.h"

namespace {

using testing::ElementsAre;

const QString NoDevice = QStringLiteral("No MCI device open.");

// Space is pause/resume wherever the focus is: it presses no button (no
// synchronisation again, no dialog), ticks no box, and toggles once.
TEST_F(SyncedWindowTest, SpaceOnEveryControlTogglesPlaybackOnceAndPressesNothing) {
  Synchronise();
  SettlePhotos();
  std::vector<QWidget*> controls;
  for (QWidget* w : m_form->findChildren<QWidget*>())
    if (w->focusPolicy() != Qt::NoFocus && w->isVisible() && !TForm1::TakesText(w))
      controls.push_back(w);
  for (QWidget* known :
       {static_cast<QWidget*>(m_form->Button1), static_cast<QWidget*>(m_form->Button2),
        static_cast<QWidget*>(m_form->BitBtn1), static_cast<QWidget*>(m_form->CheckBox1),
        static_cast<QWidget*>(m_form->TrackBar1), static_cast<QWidget*>(m_form->SpeedButton1),
        static_cast<QWidget*>(m_form->Timeline1), static_cast<QWidget*>(m_form->ValueListEditor1)})
    EXPECT_NE(std::find(controls.begin(), controls.end(), known), controls.end())
        << known->objectName().toStdString();
  const TSyncState::TPair synchronised{m_form->Session().Sync().TimeOrigin,
                                       m_form->Session().Sync().TimeShift};
  const bool panelHidden = m_form->Panel3->isHidden();
  const std::size_t pictureDialogs = m_dialogs->PictureDialogs.size();
  m_dialogs->LastOpenTitle.clear();
  for (QWidget* control : controls) {
    const std::string name =
        (control->objectName() + u' ' + QString::fromLatin1(control->metaObject()->className()))
            .toStdString();
    m_form->Player().play();
    m_clock->advance(700);  // a synchronisation again would tie to a new moment
    control->setFocus();
    QSignalSpy changes(&m_form->Player(), &MediaPlayer::stateChanged);
    QTest::keyClick(control, Qt::Key_Space);
    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Paused) << name;
    EXPECT_EQ(changes.size(), 1) << name;
    QTest::keyClick(control, Qt::Key_Space);
    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing) << name;
    EXPECT_EQ(m_form->Session().Sync().TimeOrigin, synchronised.TimeOrigin) << name;
    EXPECT_EQ(m_form->Session().Sync().TimeShift, synchronised.TimeShift) << name;
    EXPECT_TRUE(m_form->CheckBox1->isChecked()) << name;
    EXPECT_EQ(m_form->Panel3->isHidden(), panelHidden) << name;
  }
  EXPECT_TRUE(m_dialogs->LastOpenTitle.isEmpty()) << "the sound dialog opened";
  EXPECT_EQ(m_dialogs->PictureDialogs.size(), pictureDialogs) << "the picture dialog opened";
  EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(SyncedWindowTest, SynchronisationTiesTheSelectedPhotoToThePosition) {
  OpenRecording(60000);
  m_form->TrackBar1->setValue(7000);
  ClickRow(1);
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
  EXPECT_EQ(m_form->Session().Sync().TimeOrigin, m_form->Session().Sync().Photos[1].ShotTime);
  EXPECT_EQ(m_form->Session().Sync().TimeShift, 7000);
  EXPECT_EQ(m_form->L_torigin->text(), m_form->Regional().FormatDateTime(T0 + 10000 / MsPerDay));
  EXPECT_EQ(m_form->L_tshift->text(), QStringLiteral("7000"));
  EXPECT_EQ(m_form->l_timewrld->text(), m_form->Regional().FormatTime(T0 + 10250 / MsPerDay));
  EXPECT_TRUE(m_form->CheckBox1->isChecked());
  EXPECT_EQ(m_form->Player().position(), 7000);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(SyncedWindowTest, FailedSynchronisationKeepsThePreviousOne) {
  m_form->Session().MutableSync().TimeOrigin = T0;
  m_form->Session().MutableSync().TimeShift = 1234;
  ClickRow(2);
  m_dialogs->Errors.clear();
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
  EXPECT_THAT(ErrorTexts(), ElementsAre(NoDevice));
  EXPECT_EQ(m_form->Session().Sync().TimeOrigin, T0);
  EXPECT_EQ(m_form->Session().Sync().TimeShift, 1234);
  EXPECT_EQ(m_form->L_torigin->text(), QStringLiteral("<>"));
  EXPECT_FALSE(m_form->CheckBox1->isChecked());
}

TEST_F(SyncedWindowTest, SynchronisationNeedsASelectedPhoto) {
  OpenRecording(60000);
  m_form->TrackBar1->setValue(3000);
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);  // no current row
  SetPhotos({});
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);  // no rows
  EXPECT_EQ(m_form->Session().Sync().TimeShift, 0);
  EXPECT_EQ(m_form->L_tshift->text(), QStringLiteral("<>"));
  EXPECT_FALSE(m_form->CheckBox1->isChecked());
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(SyncedWindowTest, FollowingMovesTheRowAndThePhoto) {
  Synchronise();
  // Photo a's moment is position 2000; b's is 12000, reached 250 ms early.
  PlayTo(11700);
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 0);
  EXPECT_TRUE(SameColour(ShownColour(), Red));
  QSignalSpy decodes(m_form->Image1, &TPhotoArea::pictureChanged);
  PlayTo(11760);
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 1);
  EXPECT_TRUE(SameColour(ShownColour(), Green));
  EXPECT_EQ(m_form->Session().ShownIndex(), 1);
  PlayTo(15000);  // same photo: not decoded again
  EXPECT_EQ(decodes.count(), 1);
  PlayTo(40000);
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 2);
  EXPECT_TRUE(SameColour(ShownColour(), Blue));
  // Moving the row did not run the click handler, which would have sought.
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(SyncedWindowTest, FirstPhotoIsShownRightAfterANewPhotoSet) {
  m_form->Session().MutableSync().TimeOrigin = T0;
  m_form->Session().MutableSync().TimeShift = 0;
  OpenRecording(60000);
  m_form->CheckBox1->setChecked(true);
  PlayTo(1000);
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 0);
  EXPECT_TRUE(SameColour(ShownColour(), Red));
  EXPECT_EQ(m_form->Session().ShownIndex(), 0);
}

TEST_F(SyncedWindowTest, WithoutFollowingOnlyClockAndTrackBarMove) {
  Synchronise();
  m_form->CheckBox1->setChecked(false);
  const QRgb shown = ShownColour();
  PlayTo(25000);
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 0);
  EXPECT_EQ(ShownColour(), shown);
  EXPECT_EQ(m_form->TrackBar1->value(), 25000);
  EXPECT_EQ(m_form->Label1->text(), m_form->Regional().FormatRecTime(25000));
}

TEST_F(SyncedWindowTest, ClickWhileFollowingSeeksToThePhotoOnce) {
  Synchronise();
  PlayTo(5000);
  QSignalSpy decodes(m_form->Image1, &TPhotoArea::pictureChanged);
  // The poll's period set going at a known moment before the click, on a
  // timer that keeps to the millisecond.
  m_form->Timer1->setTimerType(Qt::PreciseTimer);
  m_form->Timer1->start();
  QTest::qWait(150);
  // The click's seek follows its picture on screen at once.
  QElapsedTimer sinceShown;
  sinceShown.start();
  QObject::connect(m_form->Image1, &TPhotoArea::pictureChanged, m_form.get(),
                   [&] { sinceShown.restart(); });
  ClickRow(2);
  // The poll starts its period again when that seek is done: at least a
  // period less the time since the picture came is left, and 150 ms less
  // without any restart, however busy the machine.
  EXPECT_TRUE(m_form->Timer1->isActive());
  EXPECT_GE(m_form->Timer1->remainingTime(), m_form->Timer1->interval() - sinceShown.elapsed() - 1);
  EXPECT_TRUE(SameColour(ShownColour(), Blue));
  EXPECT_EQ(decodes.count(), 1);  // the poll that follows does not decode it again
  EXPECT_EQ(m_form->Player().position(), 22000);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Stopped);
  EXPECT_EQ(m_form->TrackBar1->value(), 22000);
  EXPECT_EQ(m_form->Label1->text(), m_form->Regional().FormatRecTime(22000));
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 2);
  EXPECT_EQ(m_form->Session().ShownIndex(), 2);

  // A press of the right button does nothing on the current row.
  ClickRow(2, Qt::RightButton);
  EXPECT_EQ(decodes.count(), 1);
  // The left button on the current row shows it again.
  ClickRow(2);
  EXPECT_EQ(decodes.count(), 2);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(SyncedWindowTest, ClickWithoutFollowingShowsAndTheFollowerKnowsIt) {
  Synchronise();
  m_form->CheckBox1->setChecked(false);
  PlayTo(5000);
  ClickRow(1);
  EXPECT_TRUE(SameColour(ShownColour(), Green));
  EXPECT_EQ(m_form->Player().position(), 5000);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  EXPECT_EQ(m_form->Session().ShownIndex(), 1);
  // Following again where photo a is due: a replaces the clicked b.
  m_form->CheckBox1->setChecked(true);
  PlayTo(6000);
  EXPECT_TRUE(SameColour(ShownColour(), Red));
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 0);
}

TEST_F(SyncedWindowTest, KeyboardMoveOfTheRowRunsTheClick) {
  ClickRow(0);
  EXPECT_TRUE(SameColour(ShownColour(), Red));
  QTest::keyClick(m_form->ValueListEditor1, Qt::Key_Down);
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 1);
  EXPECT_TRUE(SameColour(ShownColour(), Green));
  // With following on and nothing open the seek reports no device.
  m_form->CheckBox1->setChecked(true);
  QTest::keyClick(m_form->ValueListEditor1, Qt::Key_Down);
  EXPECT_TRUE(SameColour(ShownColour(), Blue));
  EXPECT_THAT(ErrorTexts(), ElementsAre(NoDevice));
  EXPECT_TRUE(m_form->Timer1->isActive());
}

TEST_F(SyncedWindowTest, PhotoWithoutATimeLeavesTheRecordingWhereItIs) {
  Synchronise();
  SetPhotos({{WritePhoto("a.jpg", Red), T0}, {WritePhoto("undated.jpg", Green), 0}});
  m_form->TrackBar1->setValue(5000);
  ClickRow(1);
  EXPECT_TRUE(SameColour(ShownColour(), Green));
  EXPECT_EQ(m_form->Player().position(), 5000);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(SyncedWindowTest, DamagedPhotoLeavesANoticeWhileFollowingAndIsReportedOnAClick) {
  // A JPEG cut inside its header, as a copy that stopped early leaves it.
  WriteFile(Path("b.jpg"), EncodeJpeg(QImage(40, 30, QImage::Format_RGB32)).left(20));
  Synchronise();
  PlayTo(5000);
  ASSERT_TRUE(SameColour(ShownColour(), Red));
  QSignalSpy changes(m_form->Image1, &TPhotoArea::pictureChanged);
  PlayTo(13000);
  const QString reason =
      QStringLiteral(
          "JPEG error #%1: JPEG datastream contains no image; Premature end of JPEG file")
          .arg(JERR_NO_IMAGE);
  // Red must not stay under b's row: the area says what b is and why.
  EXPECT_TRUE(m_form->Image1->Picture().isNull());
  EXPECT_EQ(m_form->Image1->Notice(), QStringLiteral("b.jpg\n") + reason);
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 1);
  EXPECT_EQ(m_form->Session().ShownIndex(), 1);
  // No box stops playback, and the next poll does not try again.
  EXPECT_TRUE(m_dialogs->Errors.empty());
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  PlayTo(14000);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_FALSE(m_form->TrackBar1->signalsBlocked());
  EXPECT_FALSE(m_form->ValueListEditor1->signalsBlocked());

  // A photo that went away after listing: the same, in its own words.
  ASSERT_TRUE(QFile::remove(Path("c.jpg")));
  PlayTo(25000);
  EXPECT_EQ(m_form->Image1->Notice(), QStringLiteral("c.jpg\nThe file is no longer there."));
  EXPECT_TRUE(m_dialogs->Errors.empty());

  // A click on the damaged photo is the user asking for it: the error box
  // tells why, the notice stays, and the recording does not move.
  m_form->Player().pause();
  ClickRow(0);
  ASSERT_EQ(m_form->Player().position(), 2000);
  ClickRow(1);
  EXPECT_THAT(ErrorTexts(), ElementsAre(reason + u'.'));
  EXPECT_EQ(m_form->Image1->Notice(), QStringLiteral("b.jpg\n") + reason);
  EXPECT_EQ(m_form->Player().position(), 2000);
  EXPECT_TRUE(m_form->Timer1->isActive());
  EXPECT_FALSE(m_form->ValueListEditor1->signalsBlocked());
  m_form->TrackBar1->setValue(30000);
  EXPECT_EQ(m_form->Player().position(), 30000);
}

// The rows a user sees highlighted, the current row, and the photo on
// screen.
class ListAgreementTest : public SyncedWindowTest {
 protected:
  void ExpectAgreement(int row, QRgb colour, const char* step) {
    const QModelIndexList selected = m_form->ValueListEditor1->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1) << step;
    EXPECT_EQ(selected[0].row(), row) << step;
    EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), row) << step;
    EXPECT_EQ(m_form->Session().ShownIndex(), row) << step;
    EXPECT_TRUE(SameColour(ShownColour(), colour)) << step;
  }
};

TEST_F(ListAgreementTest, ClickedPhotoIsShownAndHighlightedInAListOutOfTimeOrder) {
  // Listed by name: c is the latest, a and b were taken in the same second.
  const QRgb Yellow = 0xFFFFFF00;
  SetPhotos({{WritePhoto("c.jpg", Blue), T0 + 20000 / MsPerDay},
             {WritePhoto("a.jpg", Red), T0},
             {WritePhoto("b.jpg", Green), T0},
             {WritePhoto("d.jpg", Yellow), T0 - 5 * 365.0}});
  OpenRecording(60000);
  m_form->TrackBar1->setValue(2000);
  ClickRow(1);
  QTest::mouseClick(m_form->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(m_form->CheckBox1->isChecked());

  // The synchronisation puts the list in time order, a and b (one second)
  // by name; the row of the synchronised photo stays current.
  std::vector<std::string> names;
  for (const tpic& photo : m_form->Session().Sync().Photos)
    names.push_back(QFileInfo(QString::fromStdString(photo.FileName)).fileName().toStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"d.jpg", "a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(m_form->ValueListEditor1->CurrentRow(), 1);

  ClickRow(1);  // a, though the follower alone would pick b, listed after it
  ExpectAgreement(1, Red, "first of two of one second");
  EXPECT_EQ(m_form->Player().position(), 2000);
  m_form->Player().play();
  m_clock->advance(600);
  m_form->Timer1Timer();
  ExpectAgreement(1, Red, "still its moment");

  ClickRow(3);
  ExpectAgreement(3, Blue, "the latest");
  EXPECT_EQ(m_form->Player().position(), 22000);

  ClickRow(0);  // five years before the origin: out of the recording
  ExpectAgreement(0, Yellow, "a photo outside the recording");

  // Scrubbing finds photos by time.
  m_form->TrackBar1->setValue(12000);
  ExpectAgreement(2, Green, "between the second and the latest");
  m_form->TrackBar1->setValue(30000);
  ExpectAgreement(3, Blue, "after the latest");
  m_form->TrackBar1->setValue(500);
  ExpectAgreement(0, Yellow, "before the synchronised photo");
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(ListAgreementTest, OnlyTheLeftButtonPicksAPhoto) {
  Synchronise();
  ClickRow(1);
  ExpectAgreement(1, Green, "left click");
  const std::int32_t position = m_form->Player().position();
  QSignalSpy changes(m_form->Image1, &TPhotoArea::pictureChanged);
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    ClickRow(2, button);
    QTest::mouseDClick(
        m_form->ValueListEditor1->viewport(), button, {},
        m_form->ValueListEditor1->visualRect(m_form->ValueListEditor1->model()->index(0, 1))
            .center());
  }
  ExpectAgreement(1, Green, "after right and middle presses");
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(m_form->Player().position(), position);
}

TEST_F(SyncedWindowTest, AddPhotosJoinsTheSetAndKeepsItsSynchronisation) {
  Synchronise();
  const TSyncState::TPair synchronised{m_form->Session().Sync().TimeOrigin,
                                       m_form->Session().Sync().TimeShift};
  m_dialogs->PictureAnswers.push_back({WritePhoto(QStringLiteral("d.jpg"), Red)});
  m_form->AddPhotosFromDialog();
  ASSERT_EQ(m_form->Session().Sync().Photos.size(), 4u);
  std::vector<std::string> names;
  for (const tpic& photo : m_form->Session().Sync().Photos)
    names.push_back(QFileInfo(QString::fromStdString(photo.FileName)).fileName().toStdString());
  EXPECT_THAT(names, testing::UnorderedElementsAre("a.jpg", "b.jpg", "c.jpg", "d.jpg"));
  EXPECT_EQ(m_form->ValueListEditor1->RowCount(), 4);
  EXPECT_EQ(m_form->Session().Sync().TimeOrigin, synchronised.TimeOrigin);
  EXPECT_EQ(m_form->Session().Sync().TimeShift, synchronised.TimeShift);
  // Cancelled, nothing changes.
  m_form->AddPhotosFromDialog();
  EXPECT_EQ(m_form->Session().Sync().Photos.size(), 4u);
  EXPECT_TRUE(ErrorTexts().empty());
}

}  // namespace
