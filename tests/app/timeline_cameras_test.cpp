// The timeline with two cameras: colours, hover, drags, undo, typed
// offsets, the cameras panel and the list's camera column.
#include <gtest/gtest.h>

#include "TimelineFixtures.h"

namespace {

TEST_F(TimelineCamerasTest, HoverAndPanelShowEachMarksCameraInItsColour) {
  // The palette tells the first cameras apart, and the photos of no camera.
  for (int a = -1; a < 8; ++a)
    for (int b = a + 1; b < 8; ++b)
      EXPECT_NE(TTimeline::cameraColour(a), TTimeline::cameraColour(b)) << a << " " << b;
  const QImage picture = Timeline()->grab().toImage();
  const double scale = picture.devicePixelRatio();
  for (std::size_t i = 0; i < std::size(PositionsMs); ++i) {
    const int camera = int(i % 2);
    EXPECT_EQ(Timeline()->marks()[i].Camera, camera);
    // Within the mark's tip, clear of the playhead.
    const int x = Timeline()->columnOf(PositionsMs[i]) + 2;
    EXPECT_EQ(QColor(picture.pixel(int(x * scale), int(1 * scale))),
              TTimeline::cameraColour(camera))
        << i;
  }
  m_form->ShowCamerasPanel();
  QTableWidget* table = m_form->CamerasPanel()->CamerasTable;
  for (const int camera : {0, 1})
    EXPECT_EQ(
        table->item(camera, TCamerasPanel::NameColumn)->data(Qt::DecorationRole).value<QColor>(),
        TTimeline::cameraColour(camera));
  QTest::mouseMove(Timeline(), QPoint(Timeline()->columnOf(PositionsMs[3]) + 1, 30));
  auto* text = Timeline()->markPreview()->findChild<QLabel*>(QStringLiteral("MarkPreviewText"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text().contains(QStringLiteral("p3.jpg")));
  EXPECT_TRUE(text->text().contains(QStringLiteral("Apple iPhone 12")));
}

TEST_F(TimelineCamerasTest, HoverShowsEachMarksOwnPhotoAfterATypedOffsetReordersThem) {
  auto* text = Timeline()->markPreview()->findChild<QLabel*>(QStringLiteral("MarkPreviewText"));
  ASSERT_NE(text, nullptr);
  const auto hover = [&](qint64 ms) {
    QTest::mouseMove(Timeline(), QPoint(Timeline()->columnOf(ms) + 1, 30));
    return text->text();
  };
  EXPECT_TRUE(hover(PositionsMs[0]).contains(QStringLiteral("p0.jpg")));
  // The phone 4 s early: p1 and p3 move past p0 and p2. The texts of a
  // mark are made when it is hovered, never taken from the photo it had.
  const TCameraSet synchronised = m_form->Session().Sync().Cameras;
  m_form->ShowCamerasPanel();
  m_form->CamerasPanel()
      ->CamerasTable->item(int(Phone), TCamerasPanel::OffsetColumn)
      ->setText(QString::fromStdString(FormatOffset(synchronised.Cameras[Canon].OffsetMs - 4000)));
  QCoreApplication::processEvents();
  const TSyncState& sync = m_form->Session().Sync();
  ASSERT_EQ(QFileInfo(QString::fromStdString(sync.Photos[0].FileName)).fileName(),
            QStringLiteral("p1.jpg"));
  for (std::size_t i = 0; i < sync.Photos.size(); ++i) {
    hover(-100000);  // off every mark first
    const QString shown = hover(sync.PhotoPosition(i));
    EXPECT_TRUE(
        shown.contains(QFileInfo(QString::fromStdString(sync.Photos[i].FileName)).fileName()))
        << i << ": " << shown.toStdString();
    EXPECT_TRUE(shown.contains(
        QString::fromStdString(sync.Cameras.Cameras[std::size_t(sync.CameraOf(i))].Name)))
        << i << ": " << shown.toStdString();
  }
}

TEST_F(TimelineCamerasTest, AltDragMovesTheCamerasOffsetLiveAtEveryZoomAndUndoRestoresIt) {
  struct Case {
    double Zoom;     // over the whole recording in view
    qint64 AboutMs;  // to drag, in whole pixels
  };
  // The first drag carries the phone's first photo past the Canon's second.
  for (const Case c : {Case{1, 5000}, Case{8, -300}}) {
    SCOPED_TRACE(c.Zoom);
    Timeline()->zoomAround(Timeline()->columnOf(PositionsMs[1]), c.Zoom);
    const TCameraSet before = m_form->Session().Sync().Cameras;
    const std::vector<qint64> positions = MarkPositions();
    const int x = Timeline()->columnOf(PositionsMs[1]);
    const int dx = int(std::lround(double(c.AboutMs) / Timeline()->msPerPixel()));
    const qint64 dragged = Timeline()->positionAt(x + dx) - Timeline()->positionAt(x);

    QTest::mousePress(Timeline(), Qt::LeftButton, Qt::AltModifier, QPoint(x, 30));
    QTest::mouseMove(Timeline(), QPoint(x + dx, 30));
    // Live: the phone's marks have moved, the Canon's not, the list not yet re-sorted.
    for (std::size_t i = 0; i < positions.size(); ++i)
      EXPECT_NEAR(Timeline()->marks()[i].PositionMs, positions[i] + (i % 2 ? dragged : 0), 1) << i;
    EXPECT_TRUE(m_form->Session().Sync().Photos[1].FileName.ends_with("p1.jpg"));
    QTest::mouseRelease(Timeline(), Qt::LeftButton, Qt::AltModifier, QPoint(x + dx, 30));

    const TCameraSet& after = m_form->Session().Sync().Cameras;
    TCameraSet::TMapping was;
    ASSERT_TRUE(before.MappingOf(Phone, was));
    EXPECT_NEAR(after.Cameras[Phone].OffsetMs - was.OffsetMs, dragged, 1);
    EXPECT_EQ(after.HowSet(Phone), "moved on the timeline");
    EXPECT_EQ(after.Cameras[Canon].Source, before.Cameras[Canon].Source);
    EXPECT_EQ(after.Cameras[Canon].OffsetMs, before.Cameras[Canon].OffsetMs);
    // The list is in time order again.
    for (std::size_t i = 1; i < m_form->Session().Sync().Photos.size(); ++i)
      EXPECT_LE(m_form->Session().Sync().PhotoPosition(i - 1),
                m_form->Session().Sync().PhotoPosition(i));
    EXPECT_TRUE(m_dialogs->Errors.empty());

    Action("UndoAction")->trigger();
    ExpectSameCameras(m_form->Session().Sync().Cameras, before);
    std::vector<qint64> restored = MarkPositions();
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(restored, positions);
    Action("RedoAction")->trigger();
    EXPECT_NEAR(m_form->Session().Sync().Cameras.Cameras[Phone].OffsetMs - was.OffsetMs, dragged,
                1);
    Action("UndoAction")->trigger();
  }
}

TEST_F(TimelineCamerasTest, WithoutAltOnlyTheSelectedCamerasMarksDragAndAClickStaysAClick) {
  struct Case {
    const char* What;
    Qt::KeyboardModifiers Modifiers;
    int Selected;  // row of the cameras panel; -1: the panel closed
    std::size_t Mark;
    bool Moves;  // else the press is a click on the mark
  };
  const Case cases[] = {
      {"plain, no camera selected", {}, -1, 1, false},
      {"plain, its camera selected", {}, int(Phone), 1, true},
      {"plain, another camera selected", {}, int(Phone), 2, false},
      {"alt, another camera selected", Qt::AltModifier, int(Phone), 2, true},
      {"shift, another camera selected", Qt::ShiftModifier, int(Phone), 2, true},
      {"shift, no camera selected", Qt::ShiftModifier, -1, 1, true},
  };
  const int dx = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (c.Selected >= 0) {
      m_form->ShowCamerasPanel();
      m_form->CamerasPanel()->CamerasTable->setCurrentCell(c.Selected, 0);
    } else if (m_form->CamerasPanel()->isVisible()) {
      m_form->CamerasPanel()->hide();
    }
    m_form->Player().setPosition(0);
    const TCameraSet before = m_form->Session().Sync().Cameras;
    const qint64 position = PositionsMs[c.Mark];
    const int camera = int(c.Mark % 2);
    Drag(position, dx, c.Modifiers);
    SettlePhotos();
    TCameraSet::TMapping was, now;
    ASSERT_TRUE(before.MappingOf(std::size_t(camera), was));
    ASSERT_TRUE(m_form->Session().Sync().Cameras.MappingOf(std::size_t(camera), now));
    if (c.Moves) {
      EXPECT_GT(now.OffsetMs - was.OffsetMs, 0);
      Action("UndoAction")->trigger();
      ExpectSameCameras(m_form->Session().Sync().Cameras, before);
    } else {
      // Shown and sought to, as a click on the mark does; nothing moved.
      ExpectSameCameras(m_form->Session().Sync().Cameras, before);
      EXPECT_EQ(m_form->Player().position(), position);
      EXPECT_EQ(m_form->Session().ShownIndex(), int(c.Mark));
    }
  }
  // A press on a draggable mark let go in place is a click too.
  m_form->Player().setPosition(0);
  const QPoint at(Timeline()->columnOf(PositionsMs[3]), 30);
  QTest::mouseClick(Timeline(), Qt::LeftButton, Qt::AltModifier, at);
  SettlePhotos();
  EXPECT_EQ(m_form->Player().position(), PositionsMs[3]);
  EXPECT_EQ(Undo().index(), 1);  // the synchronisation alone
}

TEST_F(TimelineCamerasTest, EditMenuUndoesAndRedoesSynchronisationsAndTypedOffsets) {
  const QMenu* edit = m_window->menuBar()->findChild<QMenu*>(QStringLiteral("EditMenu"));
  ASSERT_NE(edit, nullptr);
  ASSERT_GE(edit->actions().size(), 2);
  EXPECT_EQ(edit->actions()[0], Action("UndoAction"));
  EXPECT_EQ(edit->actions()[1], Action("RedoAction"));
  EXPECT_EQ(Action("UndoAction")->shortcut(), QKeySequence(QKeySequence::Undo));
  EXPECT_EQ(Action("RedoAction")->shortcuts(),
            (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                 QKeySequence(QStringLiteral("Ctrl+Y"))}));
  EXPECT_TRUE(Action("UndoAction")->isEnabled());  // the synchronisation
  EXPECT_FALSE(Action("RedoAction")->isEnabled());

  const TCameraSet synchronised = m_form->Session().Sync().Cameras;
  m_form->ShowCamerasPanel();
  m_form->CamerasPanel()
      ->CamerasTable->item(int(Phone), TCamerasPanel::OffsetColumn)
      ->setText(QString::fromStdString(FormatOffset(synchronised.Cameras[Canon].OffsetMs + 1500)));
  ASSERT_EQ(m_form->Session().Sync().Cameras.HowSet(Phone), "typed");
  const TCameraSet typed = m_form->Session().Sync().Cameras;
  EXPECT_EQ(MarkPositions(), (std::vector<qint64>{2000, 6500, 9000, 11500}));

  QApplication::setActiveWindow(m_window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
  Timeline()->setFocus();
  QTest::keyClick(Timeline(), Qt::Key_Z, Qt::ControlModifier);
  ExpectSameCameras(m_form->Session().Sync().Cameras, synchronised);
  EXPECT_EQ(
      m_form->CamerasPanel()->CamerasTable->item(int(Phone), TCamerasPanel::HowColumn)->text(),
      QStringLiteral("same as Canon EOS R6 #0123"));
  QTest::keyClick(Timeline(), Qt::Key_Z, Qt::ControlModifier);
  // Before any synchronisation the photos have no place.
  ExpectSameCameras(m_form->Session().Sync().Cameras, SetOf({TCamera(), TCamera()}));
  EXPECT_TRUE(Timeline()->marks().empty());
  QTest::keyClick(Timeline(), Qt::Key_Y, Qt::ControlModifier);
  ExpectSameCameras(m_form->Session().Sync().Cameras, synchronised);
  QTest::keyClick(Timeline(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  ExpectSameCameras(m_form->Session().Sync().Cameras, typed);
  EXPECT_TRUE(m_dialogs->Errors.empty());

  // Another recording is another event: nothing of this one to undo.
  m_dialogs->OpenAnswers.push_back(WriteRecording(QStringLiteral("other.wav"), 5000));
  QTest::mouseClick(m_form->Button1, Qt::LeftButton);
  ASSERT_TRUE(m_form->Player().fileName().endsWith(QStringLiteral("other.wav")));
  EXPECT_EQ(Undo().count(), 0);
  EXPECT_FALSE(Action("UndoAction")->isEnabled());
}

TEST_F(TimelineCamerasTest, MarksGoWithTheirPhotosWhenATypedOffsetReordersThem) {
  // The phone 4 s early: p1 and p3 move past p0 and p2, in the list and on
  // the timeline, each mark keeping its own photo's texts and camera.
  const TCameraSet synchronised = m_form->Session().Sync().Cameras;
  m_form->ShowCamerasPanel();
  m_form->CamerasPanel()
      ->CamerasTable->item(int(Phone), TCamerasPanel::OffsetColumn)
      ->setText(QString::fromStdString(FormatOffset(synchronised.Cameras[Canon].OffsetMs - 4000)));
  ASSERT_EQ(m_form->Session().Sync().Cameras.HowSet(Phone), "typed");
  // Read and drawn before the loop turns: the new marks, never the old.
  const QImage picture = Timeline()->grab().toImage();
  const double scale = picture.devicePixelRatio();
  const TSyncState& sync = m_form->Session().Sync();
  const std::vector<TTimelineMark>& marks = Timeline()->marks();
  ASSERT_EQ(marks.size(), sync.Photos.size());
  std::vector<QString> names;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const TTimelineMark& mark = marks[i];
    const QString path = QString::fromStdString(sync.Photos[i].FileName);
    names.push_back(mark.Name);
    EXPECT_EQ(mark.Path, path) << i;
    EXPECT_EQ(mark.Name, QFileInfo(path).fileName()) << i;
    EXPECT_EQ(mark.PositionMs, sync.PhotoPosition(i)) << i;
    EXPECT_EQ(mark.Camera, sync.CameraOf(i)) << i;
    EXPECT_EQ(mark.CameraName.toStdString(),
              sync.Cameras.Cameras[std::size_t(sync.CameraOf(i))].Name)
        << i;
    // The line below the tip, in the camera's colour, where the playhead is not.
    const int x = Timeline()->columnOf(mark.PositionMs);
    if (std::abs(x - Timeline()->columnOf(Timeline()->playhead())) > 2) {
      EXPECT_EQ(QColor(picture.pixel(int(x * scale), int(Timeline()->height() / 2 * scale))),
                TTimeline::cameraColour(mark.Camera))
          << i;
    }
  }
  EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("p1.jpg"), QStringLiteral("p0.jpg"),
                                         QStringLiteral("p3.jpg"), QStringLiteral("p2.jpg")}));
  EXPECT_EQ(MarkPositions(), (std::vector<qint64>{1000, 2000, 6000, 9000}));
  // The turn the marks wait for changes nothing more.
  QCoreApplication::processEvents();
  EXPECT_FALSE(Timeline()->marksPending());
  EXPECT_EQ(MarkPositions(), (std::vector<qint64>{1000, 2000, 6000, 9000}));
}

TEST_F(TimelineCamerasTest, CamerasPanelClosesByKeysAndButtonAndSpaceIsTypedOnlyInAnOffset) {
  QAction* cameras = Action("CamerasAction");
  ASSERT_NE(cameras, nullptr);
  // Ctrl+K from the main window opens it and puts it away.
  m_form->ValueListEditor1->setFocus();
  QTest::keyClick(m_form->ValueListEditor1, Qt::Key_K, Qt::ControlModifier);
  TCamerasPanel* panel = m_form->CamerasPanel();
  ASSERT_TRUE(panel->isVisible());
  QApplication::setActiveWindow(m_window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
  m_form->ValueListEditor1->setFocus();
  QTest::keyClick(m_form->ValueListEditor1, Qt::Key_K, Qt::ControlModifier);
  EXPECT_FALSE(panel->isVisible());

  const auto open = [&] {
    m_form->ShowCamerasPanel();
    QApplication::setActiveWindow(panel);
    EXPECT_TRUE(QTest::qWaitForWindowActive(panel));
    panel->CamerasTable->setFocus();
  };
  open();
  QTest::keyClick(panel->CamerasTable, Qt::Key_Escape);
  EXPECT_FALSE(panel->isVisible()) << "Escape";
  open();
  QTest::keyClick(panel->CamerasTable, Qt::Key_K, Qt::ControlModifier);
  EXPECT_FALSE(panel->isVisible()) << "Ctrl+K on the panel";
  EXPECT_EQ(cameras->shortcut(), QKeySequence(QStringLiteral("Ctrl+K")));
  open();
  QTest::mouseClick(panel->CloseButton, Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible()) << "Close";

  // Space on the table pauses; in an offset being typed it is text, and
  // Escape there cancels the typing, not the panel.
  open();
  const TCameraSet before = m_form->Session().Sync().Cameras;
  m_form->Player().play();
  QTest::keyClick(panel->CamerasTable, Qt::Key_Space);
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Paused);
  m_form->Player().play();
  QTableWidgetItem* offset = panel->CamerasTable->item(int(Phone), TCamerasPanel::OffsetColumn);
  panel->CamerasTable->setCurrentItem(offset);
  panel->CamerasTable->editItem(offset);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, QStringLiteral("1 2"));
  EXPECT_EQ(editor->text(), QStringLiteral("1 2"));
  EXPECT_EQ(m_form->Player().state(), MediaPlayer::State::Playing);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(panel->CamerasTable->isPersistentEditorOpen(offset));
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
  ExpectSameCameras(m_form->Session().Sync().Cameras, before);
  QTest::keyClick(panel->CamerasTable, Qt::Key_Escape);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(m_dialogs->Errors.empty());
}

TEST_F(TimelineCamerasTest, ListShowsTheCameraColumnForSeveralCamerasAndFitsItsColumns) {
  m_form->FillPhotoList();
  TPhotoListView* list = m_form->ValueListEditor1;
  ASSERT_FALSE(list->isColumnHidden(TForm1::CameraColumn));
  const QHeaderView* header = list->horizontalHeader();
  for (int column = 0; column < TPhotoListModel::ColumnCount; ++column) {
    SCOPED_TRACE(column);
    // Each text whole, and every column within the list's view.
    for (int row = 0; row < list->RowCount(); ++row)
      EXPECT_GE(header->sectionSize(column),
                list->fontMetrics().horizontalAdvance(CellText(*m_form, row, column)));
    EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column),
              list->viewport()->width());
  }
  // One camera: no column for it.
  for (tpic& photo : m_form->Session().MutableSync().Photos) photo.CameraKey = CanonKey;
  m_form->Session().MutableSync().GroupCameras();
  m_form->FillPhotoList();
  EXPECT_TRUE(list->isColumnHidden(TForm1::CameraColumn));
}

}  // namespace
