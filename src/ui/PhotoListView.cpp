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
  setCurrentIndex(m_model->index(row, column));
}

void TPhotoListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (current.row() != previous.row()) emit currentRowChanged(current.row(), previous.row());
}
