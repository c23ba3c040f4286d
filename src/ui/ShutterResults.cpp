#include "ShutterResults.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

TShutterResults::TShutterResults(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("ShutterResults"));
  setWindowTitle(tr("Shutter sounds"));
  auto* layout = new QVBoxLayout(this);
  ResultsTable = new QTableWidget(0, 3, this);
  ResultsTable->setObjectName(QStringLiteral("ShutterResultsTable"));
  ResultsTable->setHorizontalHeaderLabels({tr("Camera"), tr("Result"), tr("Found")});
  ResultsTable->verticalHeader()->hide();
  ResultsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ResultsTable->setWordWrap(true);
  ResultsTable->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(ResultsTable);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  CloseButton = new QPushButton(tr("Close"), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  buttons->addWidget(CloseButton);
  layout->addLayout(buttons);
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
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
  ResultsTable->resizeColumnsToContents();
  ResultsTable->resizeRowsToContents();
  show();
  raise();
}
