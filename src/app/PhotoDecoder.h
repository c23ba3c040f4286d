#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

class TImageBufferPool;

// Decodes photo files for display: JPEG with libjpeg from memory, bitmaps
// through Qt. Has no widgets. Failures are thrown as TAppError.
class TPhotoDecoder {
 public:
  // Above this many pixels a picture is refused before any memory is taken
  // for it (1 GiB at four bytes a pixel): a small file may declare a huge
  // image.
  static constexpr qint64 MaxPixels = qint64(1) << 28;
  // A JPEG file is read whole into memory; no photo of MaxPixels pixels
  // compresses to more than this, so a larger file is refused unread.
  static constexpr qint64 MaxFileBytes = qint64(1) << 30;

  TPhotoDecoder();
  ~TPhotoDecoder();
  TPhotoDecoder(const TPhotoDecoder&) = delete;
  TPhotoDecoder& operator=(const TPhotoDecoder&) = delete;

  // The picture of the file at `path`, chosen by its extension (".JPG",
  // ".JPEG", ".JPE", ".BMP" in any case). Nothing (no error) for a missing
  // file or another extension.
  std::optional<QImage> Load(const QString& path);

  // Full-size decode with the fast integer IDCT and block smoothing, into
  // a 32-bit RGB image (8-bit for greyscale). The pixels live in a buffer
  // that is handed back for the next decode once the image is released, so
  // that a run of large photos does not fault in fresh pages each time.
  QImage DecodeJpeg(const QByteArray& bytes);

  QImage LoadBitmap(const QString& path);

 private:
  std::shared_ptr<TImageBufferPool> m_pool;
};

// The extension of the file name in `path` from its last dot on, the dot
// included, upper-cased (ASCII letters only); empty without a dot.
QString UpperExtension(const QString& path);

// The texts of the refusals of pictures and files that are too large.
QString TooLargeMessage(qint64 width, qint64 height);
QString FileTooLargeMessage(qint64 bytes);
