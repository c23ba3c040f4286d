#include "ListThumbnails.h"

#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>

#include "Thumbnails.h"

namespace {

// As tall as a row, so that the list keeps its rows' height.
QSize PictureSize(const QTableView* list) {
  const int h = std::max(8, list->verticalHeader()->defaultSectionSize() - 2);
  return {h * 4 / 3, h};
}

}  // namespace

TListThumbnails::TListThumbnails(QTableView* list, std::function<QString(int)> pathOfRow,
                                 TThumbnailSource* source, QObject* parent)
    : QObject(parent),
      m_list(list),
      m_pathOfRow(std::move(pathOfRow)),
      m_source(source),
      m_size(PictureSize(list)) {
  m_list->setIconSize(m_size);
  connect(m_source, &TThumbnailSource::ready, this, &TListThumbnails::onReady);
  // Rows come into view by scrolling, or by the list being shown or growing
  // taller.
  connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &TListThumbnails::RequestVisible);
  m_list->viewport()->installEventFilter(this);
}

bool TListThumbnails::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list->viewport() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    QMetaObject::invokeMethod(this, &TListThumbnails::RequestVisible, Qt::QueuedConnection);
  return QObject::eventFilter(watched, event);
}

TListThumbnails::~TListThumbnails() {
  m_list->viewport()->removeEventFilter(this);
}

void TListThumbnails::Refill() {
  RequestVisible();
}

void TListThumbnails::RequestVisible() {
  const QList<int> rows = VisibleRows();
  QSet<QString> visible;
  visible.reserve(rows.size());
  for (const int row : rows) visible.insert(m_pathOfRow(row));
  // Rows scrolled past before their pictures were begun are not read: a
  // list followed through a long event would queue thousands, and the rows
  // now in view would wait behind them.
  for (auto asked = m_asked.begin(); asked != m_asked.end();) {
    if (!visible.contains(*asked) && m_source->Withdraw(*asked, m_size))
      asked = m_asked.erase(asked);
    else
      ++asked;
  }
  for (const int row : rows) {
    const QString path = m_pathOfRow(row);
    if (path.isEmpty() || m_asked.contains(path)) continue;
    // Made before (the list was filled again, or the row scrolled away and
    // back): put on the row again.
    if (const std::optional<QImage> made = m_source->Find(path, m_size)) {
      Decorate(row, *made);
      continue;
    }
    m_asked.insert(path);
    m_source->Request(path, m_size);
  }
}

void TListThumbnails::onReady(const QString& path, QSize box, const QImage& thumbnail) {
  if (box != m_size) return;  // the timeline's
  m_asked.remove(path);
  for (const int row : VisibleRows())
    if (m_pathOfRow(row) == path) Decorate(row, thumbnail);
}

QList<int> TListThumbnails::VisibleRows() const {
  const int count = m_list->model() ? m_list->model()->rowCount() : 0;
  const QWidget* viewport = m_list->viewport();
  if (count == 0 || !viewport->isVisible() || viewport->height() <= 0) return {};
  const QHeaderView* rows = m_list->verticalHeader();
  // From the top of the viewport to its foot, as shown (rows may have been
  // moved); the foot may lie below the last row.
  const int first = std::max(0, rows->visualIndexAt(0));
  int last = rows->visualIndexAt(viewport->height() - 1);
  if (last < 0) last = count - 1;
  QList<int> visible;
  for (int visual = first; visual <= last; ++visual) {
    const int row = rows->logicalIndex(visual);
    if (row >= 0 && row < count) visible << row;
  }
  return visible;
}

void TListThumbnails::Decorate(int row, const QImage& thumbnail) {
  if (!m_list->model() || thumbnail.isNull()) return;
  const QModelIndex cell = m_list->model()->index(row, 0);
  if (!cell.isValid() || !cell.data(Qt::DecorationRole).isNull()) return;
  // Made at the size drawn on the worker: the conversion here is of a few
  // hundred pixels.
  m_list->model()->setData(cell, QIcon(QPixmap::fromImage(thumbnail)), Qt::DecorationRole);
}
