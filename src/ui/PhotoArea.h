#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QWidget>

#include "Fitting.h"

// The photo area: holds one decoded picture and draws it fitted from the
// top-left corner. A picture made at the size drawn (the loader's) is drawn
// as it is; any other is scaled quickly once per picture and size, until a
// picture made for the new size replaces it.
class TPhotoArea : public QWidget {
  Q_OBJECT

 public:
  explicit TPhotoArea(QWidget* parent = nullptr);

  // Replaces the picture; the previous one is released, and a notice with
  // it. The picture may be made smaller than the photo (`fullSize`, which
  // the fit is computed from; the picture's own size when empty). A notice
  // given with it (a damaged file shown as far as it decodes) is drawn
  // over its foot.
  void SetPicture(const QImage& picture, QSize fullSize = {}, const QString& notice = {});
  // A stand-in (the camera's small copy) until the picture comes: drawn
  // scaled, with a mark that says it is loading. SetPicture replaces it.
  void SetPlaceholder(const QImage& picture, QSize fullSize);
  bool ShowsPlaceholder() const { return m_placeholder; }
  const QImage& Picture() const { return m_picture; }
  QSize FullSize() const { return m_fullSize.isEmpty() ? m_picture.size() : m_fullSize; }

  // Clears the picture and says why in its place (a photo that cannot be
  // shown, a folder without photos): never an old picture under a new name.
  void ShowNotice(const QString& text);
  const QString& Notice() const { return m_notice; }

  // Where the picture is drawn now (top-left anchored); empty without one.
  QRect DrawRect() const;

 signals:
  // A new picture replaced the previous one.
  void pictureChanged();
  // The area changed its size.
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage m_picture;
  QSize m_fullSize;
  QString m_notice;
  QImage m_fitted;  // m_picture scaled to DrawRect().size()
  bool m_placeholder = false;
};
