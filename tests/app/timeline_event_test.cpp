// The timeline over a synchronised event: marks, hover, clicks, keys,
// speeds, and photos changing at their moments.
#include <gtest/gtest.h>

#include "TimelineFixtures.h"

namespace {

TEST_F(TimelineEventTest, EachPhotoHasAMarkAtItsPosition) {
  // Fatal rather than EXPECT, since the loop indexes marks() by i and a shorter vector would be
  // read past its end.
  ASSERT_EQ(Timeline()->marks().size(), std::size(PositionsMs));
  for (std::size_t i = 0; i < std::size(PositionsMs); ++i) {
    EXPECT_EQ(Timeline()->marks()[i].PositionMs, PositionsMs[i]) << i;
    EXPECT_EQ(Timeline()->marks()[i].Name, QStringLiteral("p%1.jpg").arg(i));
    // Aimed two columns right of the mark, so markAt has to accept a near miss and not only the
    // exact column.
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
  // The date is a count of days, so milliseconds are divided by MsPerDay. Photo 2 sits at 9000 in
  // the recording but was taken 7000 ms after T0, which puts T0 itself at 2000.
  EXPECT_TRUE(text->text().contains(m_form->Regional().FormatDateTime(T0 + 7000 / MsPerDay)));
  // The thumbnail arrives from its thread: the photo's colour, small.
  ASSERT_TRUE(RunEventsUntil([&] { return !picture->pixmap().isNull(); }));
  const QImage thumbnail = picture->pixmap().toImage();
  EXPECT_LE(thumbnail.width(), 160);
  EXPECT_TRUE(
      SameColour(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2), Colours[2]));
  // Away from the marks it goes.
  QTest::mouseMove(Timeline(), QPoint(Timeline()->columnOf(12000), 30));
  // 12000 lies between the marks at 10000 and 14000, far enough from both to hit neither.
  EXPECT_FALSE(preview->isVisible());
}

TEST_F(TimelineEventTest, ClickOnAMarkShowsThatPhotoAtItsMoment) {
  for (const int i : {3, 1, 5}) {
    // One column left of the mark, so the time under the pointer is a little before the photo's.
    // The position check below then holds only if the click snaps to the mark instead of seeking
    // to the pointer.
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
  // One key press: playback stands at From, and the key must bring it to To. Shown is the index of
  // the photo expected on screen afterwards.
  struct Case {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    qint32 From;
    qint32 To;
    int Shown;  // -1: not checked
  };
  // Plain arrows move 5000 ms and shifted ones 1000, held within 0 and the recording's 20000: 3000
  // - 5000 gives 0, and 18000 + 5000 gives 20000. Page keys go to the nearest photo strictly
  // before or after the position, so from 10000, itself a photo's moment, PageDown reaches 14000
  // and PageUp 9000.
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
  // The track bar is left out because it handles plain arrows itself; it is checked after the
  // loop.
  QWidget* const places[] = {m_form->ValueListEditor1, Timeline(), m_form->Button1,
                             m_form->CheckBox1};
  for (QWidget* place : places) {
    for (const Case& c : cases) {
      const std::string what = place->objectName().toStdString() + " " +
                               QKeySequence(c.Key | c.Modifiers).toString().toStdString() +
                               " from " + std::to_string(c.From);
      // Position and playback are set afresh for each case, so no case depends on where the one
      // before it ended.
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
      // The track bar counts in recording milliseconds, so its value can be compared with the
      // position directly.
      EXPECT_EQ(m_form->TrackBar1->value(), m_form->Player().position()) << what;
      m_form->Player().pause();
    }
  }
  // The track bar keeps its own plain arrows, a millisecond each.
  m_form->Player().setPosition(4000);
  // From 4000 the plain arrow gives 4001. The shifted one still moves a full second, to 5001, so
  // only the unshifted arrows belong to the track bar.
  m_form->TrackBar1->setFocus();
  QTest::keyClick(m_form->TrackBar1, Qt::Key_Right);
  EXPECT_EQ(m_form->Player().position(), 4001);
  QTest::keyClick(m_form->TrackBar1, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(m_form->Player().position(), 5001);
  // Space starts playback when stopped, from the timeline too.
  m_form->Player().stop();
  // After stop() the first Space has to start playback and the second to pause it, so the same key
  // is checked in both directions.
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
  // Each entry pairs the index of the photo that came up with the recording position at which it
  // did.
  const std::vector<std::pair<int, qint32>> changes = PlayFromTheStart();
  // Fatal, because the loop runs over changes but also indexes PositionsMs, which extra changes
  // would overrun.
  ASSERT_EQ(changes.size(), std::size(PositionsMs));
  for (std::size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].first, int(i));
    // A photo is due WorldTimeLeadMs before its mark, not on it, so the lead is taken off before
    // comparing. The 20 ms tolerance applies to early and late changes alike.
    EXPECT_LE(std::abs(changes[i].second - (PositionsMs[i] - TSyncState::WorldTimeLeadMs)), 20)
        << "photo " << i << " at " << changes[i].second;
  }
  EXPECT_FALSE(m_form->PhotoTimer->isActive());  // nothing after the last photo
}

TEST_F(TimelineEventTest, SpeedKeysStepThroughTheSpeedsWhereverTheFocusIs) {
  // One key press at speed From, which must leave the player at speed To.
  struct Case {
    Qt::Key Key;
    double From;
    double To;
  };
  // The steps are 0.5, 0.75, 1, 1.25, 1.5 and 2. A bracket key goes to the nearest step strictly
  // above or below the current speed, so 1.1 leads to 1.25 or 1.0, and at either end the speed
  // stays put. Backspace returns to 1 from either side.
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
      // Some time has to pass at the old speed before the key. If the new speed were applied to
      // that time as well, going from 1.5 to 2.0 would make the position jump from 4150 to 4200.
      m_clock->advance(100);
      const qint32 before = m_form->Player().position();
      place->setFocus();
      QTest::keyClick(place, c.Key);
      // Exact comparison of doubles works here because the expected speeds are all sums of powers
      // of two; 1.1, which is not, appears only as a starting speed.
      EXPECT_EQ(m_form->Player().speed(), c.To) << what;
      // The speed changes where playback stands, and playback goes on.
      EXPECT_EQ(m_form->Player().position(), before) << what;
      EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing) << what;
      // QString::number writes a point whatever the locale and drops trailing zeros, so 2.0 reads
      // "2", and 1.25 reads "1,25" where the regional separator is a comma.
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
    // NativeText is the platform's own way of writing a shortcut, so the tooltip has to be built
    // in that format too.
    EXPECT_TRUE(m_form->SpeedLabel->toolTip().contains(
        action->shortcut().toString(QKeySequence::NativeText)))
        << name;
  }
}

TEST_F(TimelineEventTest, AtEverySpeedPhotosChangeWithinTwentyMillisecondsOfTheirMoment) {
  // Positions are recording time, so the 20 ms tolerance is 10 ms of real time at 2.0 and 40 at
  // 0.5. Faster playback is the stricter case.
  for (const double speed : {0.5, 1.5, 2.0}) {
    m_form->Player().setSpeed(speed);
    const std::vector<std::pair<int, qint32>> changes = PlayFromTheStart();
    ASSERT_EQ(changes.size(), std::size(PositionsMs)) << speed;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      EXPECT_EQ(changes[i].first, int(i)) << speed;
      EXPECT_LE(std::abs(changes[i].second - (PositionsMs[i] - TSyncState::WorldTimeLeadMs)), 20)
          << speed << "x photo " << i << " at " << changes[i].second;
    }
    // Playback is stopped before the next round sets another speed.
    m_form->Player().pause();
  }
}

TEST_F(TimelineEventTest, ASpeedChangeReArmsThePhotoChangeAndTheClock) {
  m_form->Player().setPosition(6000);
  m_form->Player().play();
  // The baseline at normal speed: the photo at 9000 is due 250 ms early, at 8750, which is 2750 ms
  // away from 6000.
  ASSERT_EQ(m_form->PhotoTimer->interval(), 9000 - 250 - 6000);
  // Read while the speed is still 1, as the yardstick for the intervals at other speeds.
  const int normalTick = m_form->DisplayTimer->interval();
  // The key to press and the speed it must lead to, given the speed left by the step before; the
  // order of the steps therefore matters.
  struct Step {
    Qt::Key Key;
    double Speed;
  };
  for (const Step& step : {Step{Qt::Key_BracketRight, 1.25}, Step{Qt::Key_BracketRight, 1.5},
                           Step{Qt::Key_BracketRight, 2.0}, Step{Qt::Key_Backspace, 1.0},
                           Step{Qt::Key_BracketLeft, 0.75}}) {
    // Moves the position between steps, so a wait still counted from an earlier position would
    // show. The steps together stay well short of 8750, so the same photo is awaited throughout.
    m_clock->advance(100);
    Timeline()->setFocus();
    QTest::keyClick(Timeline(), step.Key);
    ASSERT_EQ(m_form->Player().speed(), step.Speed);
    const qint32 position = m_form->Player().position();
    // The wait is recording time at the new speed, rounded up.
    ASSERT_TRUE(m_form->PhotoTimer->isActive()) << step.Speed;
    // After the first step the position is 6100, so the wait is 2650 / 1.25 = 2120 ms. After the
    // second it is 6225, and 2525 / 1.5 = 1683.3 becomes 1684. Rounding down would let the timer
    // fire just before the photo is due.
    EXPECT_EQ(m_form->PhotoTimer->interval(), int(std::ceil((9000 - 250 - position) / step.Speed)))
        << step.Speed;
    // The clock moves by at most a normal tick's recording time, and at
    // least 20 times a second.
    ASSERT_TRUE(m_form->DisplayTimer->isActive()) << step.Speed;
    // Timer intervals are whole milliseconds, hence the allowance of 1.
    EXPECT_LE(m_form->DisplayTimer->interval() * step.Speed, normalTick + 1) << step.Speed;
    // This limit matters below normal speed: at 0.75 a tick of 40 ms would otherwise stretch to
    // 53.
    EXPECT_LE(m_form->DisplayTimer->interval(), 50) << step.Speed;
    EXPECT_EQ(m_form->TrackBar1->value(), position);
  }
}

TEST_F(TimelineEventTest, PhotoChangeIsArmedAtPlayAndSeekAndDroppedAtPause) {
  m_form->Player().setPosition(6000);
  // A seek while nothing plays must not arm the timer, as the position is not moving towards any
  // photo.
  EXPECT_FALSE(m_form->PhotoTimer->isActive());
  m_form->Player().play();
  ASSERT_TRUE(m_form->PhotoTimer->isActive());
  EXPECT_EQ(m_form->PhotoTimer->interval(), 9000 - 250 - 6000);
  m_clock->advance(500);
  m_form->Player().pause();
  EXPECT_FALSE(m_form->PhotoTimer->isActive());
  m_form->Player().pause();  // resumes at 6500
  // Resuming counts from where playback paused, not from where it first started: 8750 - 6500 =
  // 2250.
  EXPECT_EQ(m_form->PhotoTimer->interval(), 9000 - 250 - 6500);
  Timeline()->setFocus();
  QTest::keyClick(Timeline(), Qt::Key_Right);  // to 11500
  // The seek passes the photos at 9000 and 10000, so the wait is now for the one at 14000: 13750 -
  // 11500 = 2250.
  EXPECT_EQ(m_form->PhotoTimer->interval(), 14000 - 250 - 11500);
  m_form->CheckBox1->setChecked(false);
  // Playback is still running here, so it is the unchecked box alone that drops the pending
  // change.
  EXPECT_FALSE(m_form->PhotoTimer->isActive());
}

TEST_F(TimelineEventTest, WhilePlayingTheClockMovesTwentyFiveTimesASecond) {
  m_form->Player().setPosition(0);
  EXPECT_FALSE(m_form->DisplayTimer->isActive());
  m_form->Player().play();
  ASSERT_TRUE(m_form->DisplayTimer->isActive());
  EXPECT_LE(m_form->DisplayTimer->interval(), 50);
  // The last step stands for a tick that comes very late. The display has to follow the player's
  // position; adding a fixed amount per tick would leave it behind.
  for (const int step : {40, 40, 1234}) {
    m_clock->advance(step);
    // The handler is called directly, so the test does not depend on when the event loop would
    // deliver the timer.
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
  // Playback is paused and the display timer off, so the playhead can only have been moved by the
  // seek itself.
  EXPECT_EQ(Timeline()->playhead(), 3000);
}

}  // namespace
