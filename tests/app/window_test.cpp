/*
 * Runs the main window through the WindowTest fixture, with recorded dialogs in place of real ones
 * and a clock that the tests advance. A test queues answers for the file dialog, clicks or presses
 * keys on the controls, and then reads the labels, the track bar, the player and the session,
 * along with the errors and questions the dialogs collected. The queued answer has to be in place
 * before the click that opens the dialog. Layout, start-up state, opening recordings, polling,
 * seeking, keyboard control and the switch from one recording to another are covered.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>

// jerror.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <cstdio>

#include "ImgData.h"
#include "RecordingKinds.h"
#include "Timeline.h"
#include "TransportBar.h"
#include "WindowFixture.h"

namespace {

using testing::ElementsAre;

const QString NoDevice = QStringLiteral("No MCI device open.");
const QString Caption = QStringLiteral("Chronolux Version 0.1-alpha [concept]");

// One row of the layout table. Name is the object name looked up with findChild, so a renamed
// control fails as not found rather than as misplaced.
struct Place {
  const char* Name;
  QRect Geometry;  // relative to the parent; an empty size checks only the corner
};

TEST_F(WindowTest, ControlsSitWhereTheLayoutPutsThem) {
  const Place places[] = {
      {"Panel1", {0, 0, 779, 90}},
      {"MediaPlayer1", {7, 9, 253, 30}},
      {"Button1", {264, 3, 83, 20}},
      {"Button2", {264, 27, 83, 21}},
      {"Label2", {352, 0, 0, 0}},
      {"Label1", {435, 0, 0, 0}},
      {"Label3", {352, 14, 0, 0}},
      {"L_torigin", {435, 14, 0, 0}},
      {"Label5", {352, 29, 0, 0}},
      {"L_tshift", {435, 29, 0, 0}},
      {"l_timewrld", {495, 0, 0, 0}},
      {"Label4", {582, 0, 0, 0}},
      {"BitBtn1", {576, 14, 158, 17}},
      {"CheckBox1", {577, 30, 157, 17}},
      {"TrackBar1", {0, 48, 779, 28}},
      {"Panel2", {0, 76, 779, 14}},
      {"SpeedButton1", {528, -3, 241, 17}},
      {"Splitter1", {0, 90, 779, 462}},
      {"ValueListEditor1", {0, 0, 209, 462}},
      {"Image1", {212, 0, 567, 462}},
      {"Panel3", {280, 111, 433, 410}},
      {"StaticText2", {17, 8, 400, 161}},
      {"StaticText1", {17, 191, 402, 73}},
      {"StaticText3", {17, 278, 392, 66}},
  };
  EXPECT_EQ(m_form->size(), QSize(779, 552));
  for (const Place& p : places) {
    auto* w = m_form->findChild<QWidget*>(QString::fromLatin1(p.Name));
    ASSERT_NE(w, nullptr) << p.Name;
    // QRect counts as empty when its width or height is zero, so the labels listed as 0 by 0 are
    // checked by corner alone. Their size depends on the text and the font.
    if (p.Geometry.isEmpty())
      EXPECT_EQ(w->pos(), p.Geometry.topLeft()) << p.Name;
    else
      EXPECT_EQ(w->geometry(), p.Geometry) << p.Name;
  }
  // Captions fit their fixed places, whatever face the machine has: the
  // push buttons inside their frames, the check box's beside its box.
  for (QPushButton* button : {m_form->Button1, m_form->Button2, m_form->BitBtn1})
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 4)
        << button->objectName().toStdString();
  // The size hint covers the box, the gap and the caption together, so comparing it with the width
  // shows whether the caption is cut.
  EXPECT_LE(m_form->CheckBox1->sizeHint().width(), m_form->CheckBox1->width());
  // The fixed-size texts of the tips panel show all of their text.
  for (QLabel* text : {m_form->StaticText1, m_form->StaticText2, m_form->StaticText3})
    EXPECT_LE(text->heightForWidth(text->width()), text->height())
        << text->objectName().toStdString();
  // Labels of the top band do not run into their right-hand neighbours,
  // whatever time format the user's locale writes.
  EXPECT_LE(m_form->Label3->geometry().right(), 435);
  EXPECT_LE(m_form->Label5->geometry().right(), 435);
  EXPECT_LE(m_form->Label2->geometry().right(), 435);
  const TRegionalSettings& regional = m_form->Regional();
  // Two times with wide digits, one from each half of the day, since a 12-hour format writes them
  // differently from a 24-hour one. They must fit between the label's left edge at 435 and its
  // neighbour's at 495, which leaves 60 pixels.
  for (const double time : {At(1899, 12, 30, 12, 58, 58), At(1899, 12, 30, 23, 58, 58)}) {
    const QString text = regional.FormatTime(time);
    EXPECT_LE(435 + m_form->Label1->fontMetrics().horizontalAdvance(text), 495)
        << text.toStdString();
    // Rounding comes before the modulo, so a product just under a whole millisecond does not lose
    // one. The modulo keeps the time of day: 23:58:58 is 86338000 ms, and 900 more gives 86338900,
    // still within the day and with a fraction to print.
    const QString rec =
        regional.FormatRecTime(qint64(std::lround(time * MsPerDay)) % 86400000 + 900);
    EXPECT_LE(435 + m_form->Label1->fontMetrics().horizontalAdvance(rec), 495) << rec.toStdString();
    EXPECT_LE(495 + m_form->l_timewrld->fontMetrics().horizontalAdvance(text), 576)
        << text.toStdString();
  }
  // The hint strip's centred caption stays clear of the tips toggle's text
  // and of the sound notice, also in a wider window.
  for (const int width : {779, 1600}) {
    m_form->resize(width, 552);
    // Lets pending layout and resize events run, so the geometries read below belong to the new
    // width.
    QCoreApplication::processEvents();
    const QLabel* caption = m_form->Panel2Caption;
    const QFontMetrics metrics = caption->fontMetrics();
    // The label can be wider than its text, so its own geometry would not show where the words
    // are. This computes the rectangle the centred text takes inside it, and that is compared with
    // the neighbours.
    const QRect text = QStyle::alignedRect(
        Qt::LeftToRight, Qt::AlignCenter,
        QSize(metrics.horizontalAdvance(caption->text()), metrics.height()), caption->geometry());
    const QToolButton* tips = m_form->SpeedButton1;
    EXPECT_LE(tips->fontMetrics().horizontalAdvance(tips->text()), tips->width() - 6);
    EXPECT_LT(text.right(), tips->geometry().left()) << width;
    EXPECT_GT(text.left(), m_form->SoundStatus->geometry().right()) << width;
  }
}

// The install brings a face the places were made for; a wider fallback
// would make every caption shrink.
TEST_F(WindowTest, WindowPicksTheFaceItIsLaidOutFor) {
  // QFontInfo tells which face the system really uses, while QFont would only repeat the one asked
  // for.
  const QFontInfo face(m_form->Button1->font());
  EXPECT_THAT(face.family().toStdString(),
              testing::AnyOf("Tahoma", "DejaVu Sans Condensed", "Liberation Sans Narrow"));
  EXPECT_EQ(m_form->Button1->font().pixelSize(), 11) << "the caption had to shrink";
}

TEST_F(WindowTest, StartsWithCaptionTipsAndUnsetLabels) {
  EXPECT_EQ(m_form->windowTitle(), Caption);
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), Caption);
  EXPECT_TRUE(m_form->StaticText3->text().startsWith(Caption + u'\n'));
  EXPECT_FALSE(m_form->Panel3->isHidden());
  EXPECT_TRUE(m_form->SpeedButton1->isHidden());
  for (QLabel* label : {m_form->Label1, m_form->L_torigin, m_form->L_tshift, m_form->l_timewrld})
    EXPECT_EQ(label->text(), QStringLiteral("<>"));
  EXPECT_EQ(m_form->Label4->text(), QStringLiteral("SYNC:          set origin point"));
  EXPECT_FALSE(m_form->CheckBox1->isChecked());
  EXPECT_EQ(m_form->TrackBar1->minimum(), 0);
  EXPECT_EQ(m_form->TrackBar1->maximum(), 10);
  EXPECT_TRUE(m_form->Timer1->isActive());
  EXPECT_EQ(m_form->Timer1->interval(), 1000);
  // The reader has to exist while the window is open; the end of this test checks that closing the
  // window lets it go.
  ASSERT_NE(m_form->Session().Reader(), nullptr);
  EXPECT_EQ(m_form->Session().Reader()->ReadMode, 255);
  EXPECT_EQ(m_form->Session().Sync().TimeOrigin, 0);
  EXPECT_EQ(m_form->Session().Sync().TimeShift, 0);
  const QHeaderView* header = m_form->ValueListEditor1->horizontalHeader();
  EXPECT_EQ(m_form->ValueListEditor1->model()->headerData(0, Qt::Horizontal).toString(),
            QStringLiteral("fName"));
  EXPECT_EQ(m_form->ValueListEditor1->model()->headerData(1, Qt::Horizontal).toString(),
            QStringLiteral("ExifTime"));
  EXPECT_EQ(header->sectionSize(0), 79);
  EXPECT_EQ(header->sectionSize(1), 124);
  EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Interactive);

  // Closing must release the reader, so code that runs after the close has to expect a null
  // Reader().
  m_form->close();
  EXPECT_EQ(m_form->Session().Reader(), nullptr);
}

TEST_F(WindowTest, ErrorBoxAddsAFullStopUnderTheTitle) {
  // The three texts cover the rule: a full stop is added when the last character is not one.
  // "Already ends." stays as it is, while the exclamation mark does not count as an ending and
  // becomes "!.".
  m_form->ReportError(QStringLiteral("No MCI device open"));
  m_form->ReportError(QStringLiteral("Already ends."));
  m_form->ReportError(QStringLiteral("Ends with a bang!"));
  ASSERT_EQ(m_dialogs->Errors.size(), 3u);
  EXPECT_EQ(m_dialogs->Errors[0].Title, Caption);
  EXPECT_THAT(ErrorTexts(), ElementsAre(NoDevice, QStringLiteral("Already ends."),
                                        QStringLiteral("Ends with a bang!.")));
}

TEST_F(WindowTest, OpenSoundSetsTheTrackBarToTheRecording) {
  OpenRecording(12345);
  EXPECT_EQ(m_dialogs->LastOpenTitle, QStringLiteral("Select file"));
  // The design's filter first, then every kind of recording the player reads.
  EXPECT_EQ(m_dialogs->LastOpenFilter,
            QStringLiteral("Sound files|*.wav; *.mp3|All files |*.*|All recordings|") +
                QString::fromStdString(RecordingPatterns()));
  for (const char* pattern : {"*.m4a", "*.mp4", "*.mov", "*.flac", "*.ogg", "*.opus"})
    EXPECT_TRUE(m_dialogs->LastOpenFilter.contains(QString::fromLatin1(pattern))) << pattern;
  // The track bar counts in milliseconds, so its maximum is the length of the recording and a
  // value can be used as a position directly.
  EXPECT_EQ(m_form->TrackBar1->maximum(), 12345);
  EXPECT_EQ(m_form->TrackBar1->minimum(), 0);
  EXPECT_EQ(m_form->TrackBar1->value(), 0);
  // The tick interval fits a hundredth of the length, rounded down: 12345 / 100 gives 123.
  EXPECT_EQ(m_form->TrackBar1->tickInterval(), 123);
  EXPECT_EQ(m_form->Player().position(), 0);
  EXPECT_TRUE(m_form->Panel3->isHidden());
  EXPECT_FALSE(m_form->SpeedButton1->isHidden());
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(WindowTest, CancelledSoundDialogOnlyPutsTheTipsAway) {
  // An empty name stands for a dialog that was cancelled. The track bar then keeps its starting
  // maximum of 10 and no error is shown.
  m_dialogs->OpenAnswers.push_back(QString());
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  EXPECT_TRUE(m_form->Panel3->isHidden());
  EXPECT_FALSE(m_form->SpeedButton1->isHidden());
  EXPECT_EQ(m_form->TrackBar1->maximum(), 10);
  EXPECT_FALSE(m_form->Player().isOpen());
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(WindowTest, RecordingThatCannotBeOpenedIsNamedWithItsReasonAndNothingLooksOpen) {
  // The name promises a recording but the content is plain text, so the failure comes from
  // decoding and not from a missing file.
  WriteFile(Path("talk.mp3"), QByteArray("These are meeting notes, not a recording.\n"));
  m_dialogs->OpenAnswers.push_back(Path("talk.mp3"));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  // The message is put together from the file name without its folder, the decoder's reason and
  // the closing full stop.
  EXPECT_THAT(ErrorTexts(), ElementsAre(QStringLiteral(
                                "Cannot open \"talk.mp3\": Invalid data found when processing "
                                "input.")));

  // Nothing was open: nothing may look open, after a poll too.
  m_form->Timer1Timer();
  EXPECT_FALSE(m_form->Player().isOpen());
  EXPECT_EQ(m_form->TrackBar1->maximum(), 10);
  EXPECT_FALSE(m_form->TrackBar1->isEnabled());
  EXPECT_EQ(m_form->Label1->text(), QStringLiteral("<>"));
  EXPECT_EQ(m_form->l_timewrld->text(), QStringLiteral("<>"));
  for (const QToolButton* button : m_form->MediaPlayer1->findChildren<QToolButton*>())
    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
  // The photo question is not asked for a recording that is not there.
  EXPECT_TRUE(m_dialogs->Questions.empty());

  // A recording that opens makes them usable.
  OpenRecording(7000);
  EXPECT_TRUE(m_form->TrackBar1->isEnabled());
  EXPECT_EQ(m_form->TrackBar1->maximum(), 7000);
  EXPECT_TRUE(m_form->MediaPlayer1->findChild<QToolButton*>(QStringLiteral("btPlay"))->isEnabled());

  // Another that cannot be opened leaves the open one as it was.
  const std::size_t questions = m_dialogs->Questions.size();
  // The bad file is chosen again, this time with a recording open. The length, the file name and
  // the enabled controls must survive both the failure and the next poll, and the photo question
  // must not come up again.
  m_dialogs->OpenAnswers.push_back(Path("talk.mp3"));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  EXPECT_EQ(ErrorTexts().size(), 2u);
  m_form->Timer1Timer();
  EXPECT_TRUE(m_form->Player().isOpen());
  EXPECT_EQ(m_form->Player().fileName(), Path("take.wav"));
  EXPECT_EQ(m_form->TrackBar1->maximum(), 7000);
  EXPECT_TRUE(m_form->TrackBar1->isEnabled());
  EXPECT_TRUE(m_form->MediaPlayer1->findChild<QToolButton*>(QStringLiteral("btPlay"))->isEnabled());
  EXPECT_EQ(m_dialogs->Questions.size(), questions);
}

TEST_F(WindowTest, TransportButtonsNameTheirActions) {
  // A set drops duplicates, so it reaches nine entries only if the nine tips differ from one
  // another.
  QSet<QString> tips;
  const QList<QToolButton*> buttons = m_form->MediaPlayer1->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 9);
  for (const QToolButton* button : buttons) {
    EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
    tips.insert(button->toolTip());
  }
  EXPECT_EQ(tips.size(), 9);
}

TEST_F(WindowTest, WindowCannotShrinkUntilTheTopBandIsCut) {
  // Asks for far less than the layout needs; the window must hold at its minimum width instead of
  // following.
  m_form->resize(200, 150);
  QCoreApplication::processEvents();
  EXPECT_GE(m_form->width(), m_form->minimumWidth());
  for (QWidget* control : m_form->Panel1->findChildren<QWidget*>()) {
    // Hidden controls take no room. The track bar, the strip and its caption are left out of the
    // check on purpose, as the strip's toggle is checked separately below.
    if (!control->isVisible() || control == m_form->TrackBar1 || control == m_form->Panel2 ||
        control == m_form->Panel2Caption)
      continue;
    // geometry() is relative to the direct parent, which may be a nested panel, so the corner is
    // mapped into Panel1 first. QRect::right() is the last column inside the rectangle, hence the
    // comparison with the width less one.
    const QRect inBand(control->mapTo(m_form->Panel1, QPoint(0, 0)), control->size());
    EXPECT_LE(inBand.right(), m_form->Panel1->width() - 1) << control->objectName().toStdString();
  }
  // The tips toggle in the strip under the track bar, too.
  m_form->SpeedButton1->show();
  EXPECT_LE(m_form->SpeedButton1->geometry().right(), m_form->Panel2->width() - 1);
}

TEST_F(WindowTest, PollKeepsLabelsAndTrackBarInStepWithoutSeeking) {
  OpenRecording(20000);
  m_form->Player().play();
  m_clock->advance(1500);
  // The poll is called directly instead of waiting a second for Timer1. It copies the player's
  // position to the labels, the track bar and the session's LastPosition.
  m_form->Timer1Timer();
  const TRegionalSettings& regional = m_form->Regional();
  EXPECT_EQ(m_form->Label1->text(), regional.FormatRecTime(1500));
  // This label is expected 250 ms ahead of the position: 1750 for 1500. The value is passed as a
  // fraction of a day, hence the division by MsPerDay.
  EXPECT_EQ(m_form->l_timewrld->text(), regional.FormatTime(1750 / MsPerDay));
  EXPECT_EQ(m_form->TrackBar1->value(), 1500);
  EXPECT_EQ(m_form->Session().LastPosition(), 1500);
  // Moving the track bar did not seek, which would have stopped playback.
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);

  // A recording that stands still: the poll changes nothing.
  m_form->Player().pause();
  // A marker text that the poll would overwrite if it wrote again. The position is still the 1500
  // remembered by the poll before, so nothing may be written.
  m_form->Label1->setText(QStringLiteral("untouched"));
  m_form->Timer1Timer();
  EXPECT_EQ(m_form->Label1->text(), QStringLiteral("untouched"));
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(WindowTest, TrackBarSeeksTheRecording) {
  // 5 lies inside the starting range of 0 to 10, so the value really changes and the seek is
  // tried, which raises the error because nothing is open.
  m_form->TrackBar1->setValue(5);
  EXPECT_THAT(ErrorTexts(), ElementsAre(NoDevice));

  OpenRecording(20000);
  m_form->Player().play();
  // A value set from outside the poll is a seek, and a seek leaves the player stopped, even one
  // that was playing. The poll moves the same track bar, so it has to keep its own changes from
  // coming back as seeks.
  m_form->TrackBar1->setValue(4000);
  EXPECT_EQ(m_form->Player().position(), 4000);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Stopped);
  EXPECT_EQ(m_form->Label1->text(), m_form->Regional().FormatRecTime(4000));
  QTest::keyClick(m_form->TrackBar1, Qt::Key_Right);
  // One arrow key press moves by a single millisecond, from 4000 to 4001.
  EXPECT_EQ(m_form->Player().position(), 4001);
  // Still the one error from the try with nothing open; the later seeks added none.
  EXPECT_EQ(m_dialogs->Errors.size(), 1u);
}

TEST_F(WindowTest, SpaceOnTheSixControlsPausesAndResumes) {
  QWidget* const controls[] = {m_form->Button1,   m_form->Button2, m_form->TrackBar1,
                               m_form->CheckBox1, m_form->BitBtn1, m_form->ValueListEditor1};
  // With nothing open, Space reaches the player from each of the six controls and raises one error
  // apiece. If a control used the key for itself, the count would fall short or other texts would
  // appear.
  for (QWidget* control : controls) QTest::keyClick(control, Qt::Key_Space);
  EXPECT_EQ(m_dialogs->Errors.size(), 6u);
  for (const QString& text : ErrorTexts()) EXPECT_EQ(text, NoDevice);

  OpenRecording(20000);
  m_dialogs->Errors.clear();
  // Remembered before the loop, because Space would normally toggle a check box that has the
  // focus.
  const bool following = m_form->CheckBox1->isChecked();
  for (QWidget* control : controls) {
    const std::string name = control->objectName().toStdString();
    m_form->Player().play();
    QTest::keyClick(control, Qt::Key_Space);
    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Paused) << name;
    // Space toggles with Shift held as well, so the second press resumes. The letter key after it
    // must leave playback alone.
    QTest::keyClick(control, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing) << name;
    QTest::keyClick(control, Qt::Key_A);
    EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing) << name;
  }
  // Space is not the check box's: following stays as it was.
  EXPECT_EQ(m_form->CheckBox1->isChecked(), following);
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(WindowTest, TipsToggleAppearsAfterLoadingAndFlipsThePanel) {
  // Pressing Button2 is enough to put the tips away and bring up the toggle; no photos have to be
  // loaded for it.
  QTest::mouseClick(m_form->Button2, Qt::LeftButton);
  EXPECT_TRUE(m_form->Panel3->isHidden());
  ASSERT_FALSE(m_form->SpeedButton1->isHidden());
  // The button is 241 by 17 pixels and starts 3 above the top of its parent, so a point 10 down is
  // about its middle and inside the visible part.
  QTest::mouseClick(m_form->SpeedButton1, Qt::LeftButton, {}, QPoint(120, 10));
  EXPECT_FALSE(m_form->Panel3->isHidden());
  QTest::mouseClick(m_form->SpeedButton1, Qt::LeftButton, {}, QPoint(120, 10));
  EXPECT_TRUE(m_form->Panel3->isHidden());
}

// Another recording with its photos: nothing of the previous set stays on
// screen, not even a picture asked for just before and answered late.
TEST_F(WindowTest, AnotherRecordingWithItsPhotosShowsNothingOfThePreviousOne) {
  // Answers yes to the photo question, so opening a recording also takes in the photo from its
  // folder.
  m_dialogs->QuestionAnswer = true;
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(0xFFFF0000);
  // Each recording in a folder of its own, with one photo.
  const auto recording = [&](const QString& folder) {
    EXPECT_TRUE(QDir(m_dir.path()).mkdir(folder));
    WriteFile(Path(folder + QStringLiteral("/take.wav")), SilentWav(5000));
    WriteFile(Path(folder + QStringLiteral("/") + folder + QStringLiteral(".jpg")),
              EncodeJpeg(red));
    return Path(folder + QStringLiteral("/take.wav"));
  };
  // In the first round the picture is seen on screen before the switch. In the second the next
  // recording is opened right after the click, so an answer to the earlier request may still
  // arrive.
  for (const bool settled : {true, false}) {
    SCOPED_TRACE(settled ? "shown" : "answered late");
    // Gives each round its own folders, sfirst and ssecond, then lfirst and lsecond, because mkdir
    // fails for a folder that exists. Both later photos still end in "second.jpg", which is
    // checked below.
    const QString tag = settled ? QStringLiteral("s") : QStringLiteral("l");
    m_dialogs->OpenAnswers.push_back(recording(tag + QStringLiteral("first")));
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    ASSERT_EQ(m_form->Session().Sync().Photos.size(), 1u);
    const QTableView* list = m_form->ValueListEditor1;
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 1)).center());
    if (settled) {
      ASSERT_NE(ShownColour(), 0u);
    }
    m_dialogs->OpenAnswers.push_back(recording(tag + QStringLiteral("second")));
    QTest::mouseClick(m_form->Button1, Qt::LeftButton);
    ASSERT_EQ(m_form->Session().Sync().Photos.size(), 1u);
    ASSERT_TRUE(m_form->Session().Sync().Photos[0].FileName.ends_with("second.jpg"));
    // Zero means that no picture is shown, the opposite of what the settled round asserts before
    // the switch.
    EXPECT_EQ(ShownColour(), 0u);
    EXPECT_TRUE(m_form->Image1->Notice().isEmpty());
  }
  EXPECT_TRUE(ErrorTexts().empty());
}

}  // namespace
