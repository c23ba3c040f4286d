#include "ThumbnailWorker.h"

#include <QFile>
#include <QImageReader>

#include "FileReader.h"
#include "ImgData.h"
#include "Orientation.h"
#include "PhotoDecoder.h"

TThumbnailWorker::TThumbnailWorker(QSize box)
    : m_box(box),
      m_reader(std::make_unique<TimgData>(ReadModeWalkOnly)),
      m_decoder(std::make_unique<TPhotoDecoder>()) {}

TThumbnailWorker::~TThumbnailWorker() = default;

void TThumbnailWorker::make(const QString& path) {
  emit ready(path, Thumbnail(path));
}

QImage TThumbnailWorker::Thumbnail(const QString& path) {
  const auto fit = [&](QImage picture) {
    if (!picture.isNull() && (picture.width() > m_box.width() || picture.height() > m_box.height()))
      picture = picture.scaled(m_box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
  };
  // Nothing but a regular file is opened: a FIFO would hold the worker.
  if (FileTypeOf(QFile::encodeName(path).toStdString()) != TFileType::Regular) return {};
  // The camera's own small copy: no decode of the photo at all. It is
  // stored as the photo is, so the photo's orientation turns it.
  m_reader->ReadMode = ReadModeWalkOnly;
  m_reader->LoadMetadata(QFile::encodeName(path).toStdString());
  const std::string_view jpeg = m_reader->ExifThumbnail();
  if (!jpeg.empty()) {
    try {
      const QImage small =
          m_decoder->DecodeJpeg(QByteArray::fromRawData(jpeg.data(), qsizetype(jpeg.size())));
      if (!small.isNull()) return fit(Upright(small, m_reader->ExifOrientation()));
    } catch (const std::exception&) {
      // A damaged small copy: the photo itself is decoded.
    }
  }
  try {
    if (std::optional<TPhotoDecoder::TFitted> fitted = m_decoder->LoadFitted(path, m_box))
      return fit(fitted->Picture);
  } catch (const std::exception&) {
    return {};
  }
  // Kinds the photo area does not show.
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize full = reader.size();
  if (full.isValid()) reader.setScaledSize(full.scaled(m_box, Qt::KeepAspectRatio));
  return fit(reader.read());
}
