#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

// Makes small pictures of photos on its own thread: the JPEG decoder scales
// while it decodes, so a large photo costs a fraction of a full decode.
class TThumbnailWorker : public QObject {
  Q_OBJECT

 public:
  static constexpr QSize Box{160, 120};

 public slots:
  void make(const QString& path);

 signals:
  // A null image when the file cannot be read as a picture.
  void ready(const QString& path, const QImage& thumbnail);
};
