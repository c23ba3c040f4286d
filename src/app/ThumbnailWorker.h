#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>

class TimgData;
class TPhotoDecoder;

// Makes small pictures of photos on its own thread: the EXIF thumbnail when
// the photo carries one, else a decode scaled while it decodes (a large
// photo costs a fraction of a full decode); upright either way.
class TThumbnailWorker : public QObject {
  Q_OBJECT

 public:
  static constexpr QSize Box{160, 120};

  explicit TThumbnailWorker(QSize box = Box);
  ~TThumbnailWorker() override;

  // The small picture of the photo at `path`; null when it cannot be read.
  QImage Thumbnail(const QString& path);

 public slots:
  void make(const QString& path);

 signals:
  // A null image when the file cannot be read as a picture.
  void ready(const QString& path, const QImage& thumbnail);

 private:
  QSize m_box;
  // The worker's own reader and decoder, used on its thread only.
  std::unique_ptr<TimgData> m_reader;
  std::unique_ptr<TPhotoDecoder> m_decoder;
};
