#pragma once

#include <QTableView>

class TPhotoListModel;

// The photo list's view over its model. The current row's move is told by
// this view's own signal, so that blocking the view's signals detaches the
// click handler as it did for the cells' list before.
class TPhotoListView : public QTableView {
  Q_OBJECT

 public:
  TPhotoListView(TPhotoListModel* model, QWidget* parent = nullptr);

  TPhotoListModel& PhotoModel() const { return *m_model; }
  int RowCount() const;
  // -1 without a current cell.
  int CurrentRow() const;
  int CurrentColumn() const;
  // Makes the cell current and selects its row; the list scrolls to it
  // when the current cell moves.
  void SetCurrentCell(int row, int column);

  void reset() override;

 signals:
  void currentRowChanged(int row, int previousRow);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  TPhotoListModel* m_model;
  bool m_currentSet = false;  // by the program, at least once
};
