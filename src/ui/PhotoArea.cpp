#include "PhotoArea.h"

#include <QPaintEvent>
#include <QPainter>

TPhotoArea::TPhotoArea(QWidget* parent) : QWidget(parent) {
  // The window's background shows around the picture.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TPhotoArea::SetPicture(const QImage& picture, QSize fullSize, const QString& notice) {
  m_placeholder = false;
  m_picture = picture;
  m_fullSize = fullSize;
  m_notice = notice;
  m_fitted = QImage();
  update();
  emit pictureChanged();
}

void TPhotoArea::SetPlaceholder(const QImage& picture, QSize fullSize) {
  m_placeholder = true;
  m_picture = picture;
  m_fullSize = fullSize;
  m_notice.clear();
  m_fitted = QImage();
  update();
  emit pictureChanged();
}

void TPhotoArea::ShowNotice(const QString& text) {
  m_placeholder = false;
  m_picture = QImage();
  m_fullSize = QSize();
  m_notice = text;
  m_fitted = QImage();
  update();
  emit pictureChanged();
}

QRect TPhotoArea::DrawRect() const {
  if (m_picture.isNull()) return {};
  return {QPoint(0, 0), FitPhoto(FullSize(), contentsRect().size())};
}

void TPhotoArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized();
}

void TPhotoArea::paintEvent(QPaintEvent*) {
  if (!m_notice.isEmpty() && m_picture.isNull()) {
    QPainter painter(this);
    const QRect box = contentsRect().adjusted(16, 16, -16, -16);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(box);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(box.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, m_notice);
    return;
  }
  const QRect target = DrawRect();
  if (target.isEmpty()) return;
  QPainter painter(this);
  if (m_picture.size() == target.size()) {
    painter.drawImage(target.topLeft(), m_picture);
  } else {
    // A stand-in until the picture for this size arrives: the window's
    // thread never smooths a large picture. Resizes are coalesced into one
    // paint, and plain repaints reuse the copy.
    if (m_fitted.size() != target.size())
      m_fitted = m_picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    painter.drawImage(target.topLeft(), m_fitted);
  }
  if (m_placeholder) {
    // The stand-in says so in its corner, small enough not to hide it.
    const QString text = QStringLiteral("Loading\u2026");
    const QFontMetrics metrics = fontMetrics();
    const QRect mark(target.left() + 8, target.top() + 8, metrics.horizontalAdvance(text) + 16,
                     metrics.height() + 8);
    painter.fillRect(mark, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(mark, Qt::AlignCenter, text);
  }
  if (!m_notice.isEmpty()) {
    // Over the picture's foot, on a band that keeps it readable.
    const int lines = int(m_notice.count(u'\n')) + 1;
    const int height = std::min(target.height(), lines * fontMetrics().height() + 12);
    const QRect band(target.left(), target.bottom() + 1 - height, target.width(), height);
    painter.fillRect(band, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(band.adjusted(8, 6, -8, -6),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_notice);
  }
}
