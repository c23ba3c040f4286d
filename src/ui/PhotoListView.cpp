#include "PhotoListView.h"

#include "PhotoListModel.h"

TPhotoListView::TPhotoListView(TPhotoListModel* model, QWidget* parent)
    : QTableView(parent), m_model(model) {
  // The rows go with the list they are shown in.
  if (!m_model->parent()) m_model->setParent(this);
  setModel(m_model);
}

int TPhotoListView::RowCount() const {
  return m_model->rowCount();
}

int TPhotoListView::CurrentRow() const {
  return currentIndex().row();
}

int TPhotoListView::CurrentColumn() const {
  return currentIndex().column();
}

void TPhotoListView::SetCurrentCell(int row, int column) {
  m_currentSet = true;
  setCurrentIndex(m_model->index(row, column));
}

void TPhotoListView::reset() {
  QTableView::reset();
  // A view reset forgets that the program chose rows, and the next focus
  // would make the first row current: a click nobody made. A list that had
  // a row chosen waits for the next choice, as before its refill.
  if (m_currentSet) setCurrentIndex(QModelIndex());
}

void TPhotoListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (current.row() != previous.row()) emit currentRowChanged(current.row(), previous.row());
}
