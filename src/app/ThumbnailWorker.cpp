#include "ThumbnailWorker.h"

#include <QImageReader>

void TThumbnailWorker::make(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid()) reader.setScaledSize(full.scaled(Box, Qt::KeepAspectRatio));
  QImage picture = reader.read();
  // Readers that ignore the scaled size still give a small picture.
  if (!picture.isNull() && (picture.width() > Box.width() || picture.height() > Box.height()))
    picture = picture.scaled(Box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  emit ready(path, picture);
}
