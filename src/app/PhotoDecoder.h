#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TImageBufferPool;
class TimgData;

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
  // ".JPEG", ".JPE", ".BMP", and ".HEIC", ".HEIF", ".HIF" for phone photos,
  // in any case), upright as its EXIF orientation says. Nothing (no error)
  // for a missing file or another extension.
  std::optional<QImage> Load(const QString& path);

  // A picture made for an area: no larger than the photo fitted to it.
  struct TFitted {
    QImage Picture;
    QSize FullSize;  // of the whole photo, upright
    // Set when the file is damaged and only part of it decoded.
    QString Warning;
  };
  // Checked now and then while decoding: true stops the decode, which then
  // gives nothing.
  using TStop = std::function<bool()>;
  // The photo at `path` for an area of `area` (no scaling when empty): JPEGs
  // are decoded at the smallest DCT scale not below the fitted size, then
  // scaled smoothly down to it, and turned upright. Nothing for a missing
  // file, another extension, or a decode that `stop` ended.
  std::optional<TFitted> LoadFitted(const QString& path, QSize area, const TStop& stop = {});

  // Decode with the fast integer IDCT and block smoothing, into a 32-bit
  // RGB image (8-bit for greyscale), at full size or at the smallest DCT
  // scale whose picture covers `atLeast`. The pixels live in a buffer that
  // is handed back for the next decode once the image is released, so that
  // a run of large photos does not fault in fresh pages each time. A null
  // image when `stop` ended it.
  QImage DecodeJpeg(const QByteArray& bytes, QSize atLeast = {}, const TStop& stop = {});
  // The primary picture of a HEIF file with libheif, turned as the file
  // says (its own rotation and mirror boxes).
  QImage DecodeHeif(const QByteArray& bytes);

  QImage LoadBitmap(const QString& path);

 private:
  std::shared_ptr<TImageBufferPool> m_pool;
  // Reads each photo's EXIF orientation: one reader per decoder, so per
  // thread.
  std::unique_ptr<TimgData> m_reader;
  int Orientation(const QString& path);
  QString m_warning;  // of the last JPEG decode
};

// The extension of the file name in `path` from its last dot on, the dot
// included, upper-cased (ASCII letters only); empty without a dot.
QString UpperExtension(const QString& path);

// The texts of the refusals of pictures and files that are too large.
QString TooLargeMessage(qint64 width, qint64 height);
QString FileTooLargeMessage(qint64 bytes);
// The notice over a damaged photo's picture, with libjpeg's words.
QString DamagedMessage(const QString& why);

// The picture turned upright from how it is stored under EXIF orientation
// 1 to 8; any other value leaves it as it is.
QImage Upright(const QImage& stored, int orientation);
