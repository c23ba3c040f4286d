/*
 * Shows the outcome of a shutter run in a tool window and lets the user settle the cameras left
 * without a clear offset. Show fills one table with a row per camera and a second with the offsets
 * on offer, each of whose cells carries two indices back into the results. UseCandidate reads
 * those indices from the current row and hands them to the run's Pick, so the results shown must
 * be in the run's own order.
 */
#include "ShutterResults.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Where a candidate's row points: its camera's result and its place there.
constexpr int ResultRole = Qt::UserRole;
constexpr int CandidateRole = Qt::UserRole + 1;

// Starts with no rows and one column per header, so the loops in Show must fill as many columns as
// the headers passed here.
QTableWidget* Table(QWidget* parent, const QString& name, const QStringList& headers) {
  auto* table = new QTableWidget(0, int(headers.size()), parent);
  table->setObjectName(name);
  table->setHorizontalHeaderLabels(headers);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setWordWrap(true);
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

}  // namespace

// The run is kept by reference and must outlive this window.
TShutterResults::TShutterResults(QWidget* parent, TShutterRun& run)
    : QWidget(parent, Qt::Tool), m_run(run) {
  setObjectName(QStringLiteral("ShutterResults"));
  setWindowTitle(tr("Shutter sounds"));
  auto* layout = new QVBoxLayout(this);
  ResultsTable =
      Table(this, QStringLiteral("ShutterResultsTable"), {tr("Camera"), tr("Result"), tr("Found")});
  layout->addWidget(ResultsTable);

  CandidatesLabel =
      new QLabel(tr("Photos taken at even intervals fit one interval off about as well. Pick the "
                    "&offset that places them right:"),
                 this);
  CandidatesLabel->setWordWrap(true);
  layout->addWidget(CandidatesLabel);
  CandidatesTable =
      Table(this, QStringLiteral("ShutterCandidatesTable"),
            {tr("Camera"), tr("Shift from the first"), tr("Photos matched"), tr("Places")});
  CandidatesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  CandidatesTable->setSelectionMode(QAbstractItemView::SingleSelection);
  // The label's mnemonic, Alt+O in English, moves the focus to this table.
  CandidatesLabel->setBuddy(CandidatesTable);
  layout->addWidget(CandidatesTable);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  UseCandidateButton = new QPushButton(tr("&Use this offset"), this);
  UseCandidateButton->setObjectName(QStringLiteral("UseCandidateButton"));
  buttons->addWidget(UseCandidateButton);
  CloseButton = new QPushButton(tr("Close"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  buttons->addWidget(CloseButton);
  layout->addLayout(buttons);
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
  connect(UseCandidateButton, &QPushButton::clicked, this, &TShutterResults::UseCandidate);
  // Enter on a row, or a double click, picks it as the button does.
  connect(CandidatesTable, &QAbstractItemView::activated, this, &TShutterResults::UseCandidate);
  // Only the new row of the signal's four numbers is taken; it is -1 once the table is emptied.
  connect(CandidatesTable, &QTableWidget::currentCellChanged, this,
          [this](int row) { UseCandidateButton->setEnabled(row >= 0); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Escape closes this window only while the focus is inside it.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  resize(720, 200);
}

void TShutterResults::Show(const std::vector<TShutterRun::TCameraResult>& results) {
  ResultsTable->setRowCount(int(results.size()));
  for (int row = 0; row < int(results.size()); ++row) {
    const TShutterRun::TCameraResult& result = results[std::size_t(row)];
    const QString texts[] = {result.Camera, result.Outcome, result.Detail};
    for (int column = 0; column < 3; ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      item->setToolTip(result.Detail);
      ResultsTable->setItem(row, column, item);
    }
  }
  // Columns come first: the text wraps, so a row's height depends on their widths.
  ResultsTable->resizeColumnsToContents();
  ResultsTable->resizeRowsToContents();

  // Read before the rows are removed, which resets it to -1. Clamped below, old row 4 with three
  // rows left becomes 2, and -1 becomes 0.
  const int current = CandidatesTable->currentRow();
  CandidatesTable->setRowCount(0);
  // Results with 0, 2 and 3 candidates give five rows; row 3 then holds r = 2, k = 1.
  for (std::size_t r = 0; r < results.size(); ++r)
    for (std::size_t k = 0; k < results[r].Candidates.size(); ++k) {
      const TShutterRun::TCandidate& candidate = results[r].Candidates[k];
      const int row = CandidatesTable->rowCount();
      CandidatesTable->insertRow(row);
      const QString texts[] = {results[r].Camera, candidate.Shift,
                               QString::number(candidate.Matched), candidate.Places};
      for (int column = 0; column < 4; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        item->setData(ResultRole, qulonglong(r));
        item->setData(CandidateRole, qulonglong(k));
        CandidatesTable->setItem(row, column, item);
      }
    }
  const bool offered = CandidatesTable->rowCount() > 0;
  CandidatesLabel->setVisible(offered);
  CandidatesTable->setVisible(offered);
  UseCandidateButton->setVisible(offered);
  if (offered) {
    // A refresh after a pick keeps the row the user was on.
    CandidatesTable->setCurrentCell(std::clamp(current, 0, CandidatesTable->rowCount() - 1), 0);
    CandidatesTable->resizeColumnsToContents();
    CandidatesTable->resizeRowsToContents();
  }
  // Set outright too, since a table that was empty from the start sends no change signal.
  UseCandidateButton->setEnabled(CandidatesTable->currentRow() >= 0);
  // Grows to 360 for the second table, but a taller window keeps its height.
  resize(width(), offered ? std::max(height(), 360) : height());
  show();
  raise();
}

void TShutterResults::UseCandidate() {
  const QTableWidgetItem* item = CandidatesTable->item(CandidatesTable->currentRow(), 0);
  if (!item) return;
  // Both indices are read before Pick runs and the item is not used afterwards, so a Show during
  // the call may replace the rows. On refusal the rows stay and the label gives the reasons.
  if (!m_run.Pick(std::size_t(item->data(ResultRole).toULongLong()),
                  std::size_t(item->data(CandidateRole).toULongLong())))
    CandidatesLabel->setText(
        tr("That offset could not be used: the camera's photos are gone, none falls within "
           "the recording, or another search has begun."));
}
