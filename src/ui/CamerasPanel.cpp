/*
 * Shows the session's cameras in a table that Refresh rebuilds from the synchronisation state. The
 * panel never changes that state: a typed offset, a point to remove or a request to guess leaves
 * as a signal, and the table shows the outcome once its owner calls Refresh again. A table row is
 * an index into the session's camera list, and the signals carry that number. m_filling tells cell
 * changes made by the filling from the user's own. The selected row is announced too, as -1 while
 * the panel is hidden.
 */
#include "CamerasPanel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Session.h"
#include "Timeline.h"

// The session is held by reference, so it must outlive the panel.
TCamerasPanel::TCamerasPanel(const TSession& session, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_session(session) {
  setObjectName(QStringLiteral("CamerasPanel"));
  setWindowTitle(QStringLiteral("Cameras"));
  auto* layout = new QVBoxLayout(this);
  ClockLabel = new QLabel(this);
  ClockLabel->setObjectName(QStringLiteral("ClockLabel"));
  ClockLabel->setWordWrap(true);
  layout->addWidget(ClockLabel);
  CamerasTable = new QTableWidget(0, 5, this);
  CamerasTable->setObjectName(QStringLiteral("CamerasTable"));
  CamerasTable->setHorizontalHeaderLabels({QStringLiteral("Camera"), QStringLiteral("Photos"),
                                           QStringLiteral("Offset"), QStringLiteral("Drift"),
                                           QStringLiteral("How set")});
  CamerasTable->verticalHeader()->hide();
  CamerasTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  CamerasTable->setSelectionMode(QAbstractItemView::SingleSelection);
  // Only the offset is typed over; F2, a double click or typing starts it.
  CamerasTable->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
  CamerasTable->horizontalHeader()->setStretchLastSection(true);
  CamerasTable->setColumnWidth(NameColumn, 180);
  CamerasTable->setColumnWidth(PhotosColumn, 140);
  CamerasTable->setColumnWidth(OffsetColumn, 110);
  CamerasTable->setColumnWidth(DriftColumn, 80);
  CamerasTable->setToolTip(
      QStringLiteral("Type an offset as \u00b1h:mm:ss.fff: the camera's clock plus the offset is "
                     "the recording's clock."));
  layout->addWidget(CamerasTable);
  auto* buttons = new QHBoxLayout;
  RemoveFirstButton = new QPushButton(QStringLiteral("Remove &first point"), this);
  RemoveFirstButton->setObjectName(QStringLiteral("RemoveFirstButton"));
  RemoveSecondButton = new QPushButton(QStringLiteral("Remove &second point"), this);
  RemoveSecondButton->setObjectName(QStringLiteral("RemoveSecondButton"));
  GuessButton = new QPushButton(QStringLiteral("&Guess from the recording file's time"), this);
  GuessButton->setObjectName(QStringLiteral("GuessButton"));
  buttons->addWidget(RemoveFirstButton);
  buttons->addWidget(RemoveSecondButton);
  buttons->addStretch(1);
  buttons->addWidget(GuessButton);
  CloseButton = new QPushButton(QStringLiteral("Close"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  buttons->addWidget(CloseButton);
  layout->addLayout(buttons);
  resize(720, 260);
  // Escape while an offset is typed over cancels the typing (its editor
  // takes the key first); otherwise it closes the panel. Ctrl+K is the
  // menu's, which a tool window leaves working.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);

  connect(CamerasTable, &QTableWidget::cellChanged, this, &TCamerasPanel::OffsetEdited);
  // Fires for a move between columns as well, so the same camera may be announced again.
  connect(CamerasTable, &QTableWidget::currentCellChanged, this, [this] {
    UpdateButtons();
    ShowSelectedCamera();
  });
  connect(RemoveFirstButton, &QPushButton::clicked, this, [this] { RemovePoint(0); });
  connect(RemoveSecondButton, &QPushButton::clicked, this, [this] { RemovePoint(1); });
  connect(GuessButton, &QPushButton::clicked, this, &TCamerasPanel::guessStartRequested);
  Refresh();
}

// Puts new items into every cell instead of editing the old ones. The selection is kept by row
// number, not by the camera's name.
void TCamerasPanel::Refresh() {
  const TSyncState& sync = m_session.Sync();
  const TCameraSet& set = sync.Cameras;
  m_filling = true;
  // Silences the table widget's signals, not those of its model, so the view still repaints.
  // Without it each setItem would run OffsetEdited.
  const QSignalBlocker quiet(CamerasTable);
  // Read before the row count changes, since shrinking the table can remove the current row.
  const int current = CamerasTable->currentRow();
  CamerasTable->setRowCount(int(set.Cameras.size()));
  for (std::size_t i = 0; i < set.Cameras.size(); ++i) {
    const TCamera& c = set.Cameras[i];
    TCameraSet::TMapping mapping;
    // Without a mapping the offset and drift cells stay blank, but the offset can still be typed,
    // which is how a camera can get its first one.
    const bool mapped = set.MappingOf(i, mapping);
    auto cell = [&](Column column, const QString& text, bool editable) {
      // A new item is editable by default, so the other columns must have the flag cleared. The
      // table owns the item from setItem on and deletes the one it replaces.
      auto* item = new QTableWidgetItem(text);
      item->setFlags(editable ? item->flags() | Qt::ItemIsEditable
                              : item->flags() & ~Qt::ItemIsEditable);
      CamerasTable->setItem(int(i), column, item);
    };
    cell(NameColumn, QString::fromStdString(c.Name), false);
    // The colour of the camera's marks on the timeline.
    CamerasTable->item(int(i), NameColumn)
        ->setData(Qt::DecorationRole, TTimeline::cameraColour(int(i)));
    const std::size_t heard = sync.AtShutterCount(i);
    cell(PhotosColumn,
         heard ? QStringLiteral("%1 (%2 at their shutters)").arg(sync.PhotoCount(i)).arg(heard)
               : QString::number(sync.PhotoCount(i)),
         false);
    cell(OffsetColumn, mapped ? QString::fromStdString(FormatOffset(mapping.OffsetMs)) : QString(),
         true);
    // A rate is shown as its distance from 1 in parts per million: 1.0000125 gives "12.5 ppm",
    // 0.99998 gives "-20.0 ppm". A rate of exactly 1 leaves the cell blank.
    cell(DriftColumn,
         mapped && mapping.Rate != 1.0
             ? QStringLiteral("%1 ppm").arg((mapping.Rate - 1.0) * 1e6, 0, 'f', 1)
             : QString(),
         false);
    cell(HowColumn, QString::fromStdString(set.HowSet(i)), false);
  }
  if (current >= 0 && current < CamerasTable->rowCount()) CamerasTable->selectRow(current);
  // The order of the tests matters: the guessed flag counts only when the clock is known, and the
  // last branch is left with a start that exists without a known clock.
  if (!set.RecordingStartMs)
    ClockLabel->setText(QStringLiteral(
        "The recording's clock is not known yet: synchronise a photo with \"NOW selected same "
        "time\", or guess it from the recording file's time."));
  else if (set.RecordingClockKnown)
    ClockLabel->setText(set.RecordingClockGuessed
                            ? QStringLiteral("The recording's start is guessed from its file's "
                                             "time (modified, less its length).")
                            : QStringLiteral("The recording carries its start time."));
  else
    ClockLabel->setText(
        QStringLiteral("The recording's clock is that of the first camera "
                       "synchronised."));
  m_filling = false;
  // Called directly because the blocker holds back currentCellChanged, and because the selected
  // camera may have gained or lost points while its row stayed the same.
  UpdateButtons();
}

void TCamerasPanel::ShowSelectedCamera() {
  // Hidden, the panel selects nothing: marks drag only with Shift or Alt.
  emit selectedCameraChanged(isVisible() ? CamerasTable->currentRow() : -1);
}

// isVisible() is already true when Qt delivers this event, so the current row goes out, not -1.
void TCamerasPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShowSelectedCamera();
}

// When the panel is hidden, isVisible() is already false here, so -1 goes out although the table
// keeps its current row.
void TCamerasPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ShowSelectedCamera();
}

// With one point only the first button is enabled, with two or more both are. The row is checked
// against the session's list as well, which may have become shorter than the table since the last
// Refresh.
void TCamerasPanel::UpdateButtons() {
  const int row = CamerasTable->currentRow();
  const auto& cameras = m_session.Sync().Cameras.Cameras;
  const std::size_t points =
      row >= 0 && std::size_t(row) < cameras.size() ? cameras[std::size_t(row)].Points.size() : 0;
  RemoveFirstButton->setEnabled(points >= 1);
  RemoveSecondButton->setEnabled(points >= 2);
}

void TCamerasPanel::OffsetEdited(int row, int column) {
  // cellChanged also reports changes made by code and in other columns; only the user's edit of an
  // offset may go further.
  if (m_filling || column != OffsetColumn) return;
  // A copy, so the text outlives its item, which Refresh replaces below.
  const QString text = CamerasTable->item(row, column)->text();
  const std::optional<std::int64_t> offset = ParseOffset(text.toStdString());
  if (!offset) {
    emit errorOccurred(
        QStringLiteral("\"%1\" is not an offset: type it as \u00b1h:mm:ss.fff").arg(text));
    // Puts the session's offset back in place of the text that could not be read.
    Refresh();
    return;
  }
  // The cell keeps the text as typed until the owner calls Refresh.
  emit offsetTyped(row, *offset);
}

// The point counts from 0. Whether the camera has that point is not checked here: UpdateButtons
// keeps the button disabled when it does not.
void TCamerasPanel::RemovePoint(std::size_t point) {
  const int row = CamerasTable->currentRow();
  if (row < 0) return;
  emit removePointRequested(row, int(point));
}
