#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

#include "JpegDecode.h"
#include "PictureError.h"

class TImageBufferPool;
class TimgData;

// Decodes photo files: JPEG with libjpeg from memory, HEIF with libheif,
// bitmaps through Qt. Has no widgets: the window and the export's video
// both decode through it. Failures are thrown as TPictureError. One decoder
// serves one thread at a time.
class TPhotoDecoder {
 public:
  static constexpr qint64 MaxPixels = MaxPicturePixels;
  static constexpr qint64 MaxFileBytes = MaxPictureFileBytes;

  TPhotoDecoder();
  ~TPhotoDecoder();
  TPhotoDecoder(const TPhotoDecoder&) = delete;
  TPhotoDecoder& operator=(const TPhotoDecoder&) = delete;

  // The picture of the file at `path`, chosen by its extension (".JPG",
  // ".JPEG", ".JPE", ".BMP", ".HEIC", ".HEIF", ".HIF" for phone photos, and
  // the camera raw files through their largest JPEG preview, or their raw
  // data at half size where they have none, in any case),
  // upright as its EXIF orientation says. Nothing (no error)
  // for a missing file or another extension.
  std::optional<QImage> Load(const QString& path);

  // A picture made for an area: no larger than the photo fitted to it.
  struct TFitted {
    QImage Picture;
    QSize FullSize;  // of the whole photo, upright
    // Set when the file is damaged and only part of it decoded.
    QString Warning;
  };
  using TStop = TDecodeStop;
  // The photo at `path` for an area of `area` (no scaling when empty): JPEGs
  // are decoded at the smallest DCT scale not below the fitted size (from a
  // camera's preview when one covers it), then scaled smoothly down to it,
  // and turned upright. A camera raw file is shown from the smallest of its
  // previews that covers the area, else from its raw data at half size
  // (LibRaw) when that is larger than its largest preview. Nothing for a
  // missing file, another extension, or a decode that `stop` ended.
  std::optional<TFitted> LoadFitted(const QString& path, QSize area, const TStop& stop = {});

  // A JPEG decoded in 32-bit RGB (8-bit for greyscale), at full size or at
  // the smallest DCT scale whose picture covers `atLeast`. The pixels live
  // in a buffer that is handed back for the next decode once the image is
  // released, so that a run of large photos does not fault in fresh pages
  // each time. A null image when `stop` ended it.
  QImage DecodeJpeg(const QByteArray& bytes, QSize atLeast = {}, const TStop& stop = {});

  // A JPEG for a video frame of `box` (upright): in RGB888, at the smallest
  // DCT scale whose picture still fills the box where it fits (the caller
  // scales it into the frame), from a camera's preview when one covers the
  // fit, turned upright by `orientation`. A camera raw file's bytes give its
  // largest JPEG preview.
  QImage DecodeForFrame(const QByteArray& photo, int orientation, QSize box);
  // The same for the file at `path`: a camera raw file gives its largest
  // JPEG preview, read alone (never its raw data, so a raw file over
  // MaxFileBytes is shown from its preview); any other file is read whole.
  QImage DecodeForFrame(const QString& path, int orientation, QSize box);

  QImage LoadBitmap(const QString& path);

 private:
  std::shared_ptr<TImageBufferPool> m_pool;
  // Reads each photo's EXIF orientation: one reader per decoder, so per
  // thread.
  std::unique_ptr<TimgData> m_reader;
  int Orientation(const QString& path);
  // A camera raw file: its preview that covers area (the smallest such, or
  // the largest) as jpeg with its orientation and the largest preview's size
  // as full, or nothing in jpeg and the
  // fitted raw data decoded by LibRaw when no preview covers area or there
  // is none. Neither when stop ended the decode.
  std::optional<TFitted> RawPreviewOrData(const QString& path, QSize area, const TStop& stop,
                                          QByteArray& jpeg, int& orientation, QSize& full);
  QString m_warning;  // of the last JPEG decode
};
