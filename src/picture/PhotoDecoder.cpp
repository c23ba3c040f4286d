#include "PhotoDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cstdlib>

#include "FileBytes.h"
#include "FileReader.h"
#include "Fitting.h"
#include "HeifDecode.h"
#include "ImageBufferPool.h"
#include "ImgData.h"
#include "Orientation.h"
#include "PhotoKinds.h"
#include "Previews.h"
#include "RawDecode.h"
#include "RawPreview.h"

namespace {

// Whether two pictures have one shape (within 1 %): a camera's small
// thumbnail of another shape (4:3 with bars around a 3:2 photo) is not the
// photo's frame.
bool SameShape(qint64 width, qint64 height, qint64 otherWidth, qint64 otherHeight) {
  const qint64 across = width * otherHeight;
  const qint64 down = height * otherWidth;
  return std::abs(across - down) * 100 <= across;
}

// The smallest of a camera's own previews that covers target and shows the
// frame of the stored picture: its decode takes a few milliseconds where
// a 24-megapixel primary takes a hundred. A preview of another shape (a
// stale one after a crop, or one with bars) is not taken.
std::optional<std::string_view> CoveringPreview(std::string_view file, QSize stored, QSize target) {
  std::optional<std::string_view> best;
  qint64 bestPixels = 0;
  for (const TMpImage& image : LargeThumbnails(file)) {
    const std::string_view jpeg = file.substr(image.Offset, image.Length);
    const std::optional<TFrameSize> size = JpegFrameSize(jpeg);
    if (!size || size->Width < target.width() || size->Height < target.height()) continue;
    if (!SameShape(size->Width, size->Height, stored.width(), stored.height())) continue;
    const qint64 pixels = qint64(size->Width) * size->Height;
    if (!best || pixels < bestPixels) {
      best = jpeg;
      bestPixels = pixels;
    }
  }
  return best;
}

// Whether a preview of this stored size shows the photo in area without
// being enlarged; the photo's aspect is the preview's.
bool Covers(const TRawPreview& p, int orientation, QSize area) {
  QSize upright(p.Width, p.Height);
  if (orientation >= 5) upright.transpose();
  const QSize fit = FitPhoto(upright, area);
  return upright.width() >= fit.width() && upright.height() >= fit.height();
}

}  // namespace

TPhotoDecoder::TPhotoDecoder()
    : m_pool(std::make_shared<TImageBufferPool>()),
      m_reader(std::make_unique<TimgData>(ReadModeWalkOnly)) {}
TPhotoDecoder::~TPhotoDecoder() = default;

int TPhotoDecoder::Orientation(const QString& path) {
  m_reader->ReadMode = ReadModeWalkOnly;
  m_reader->LoadMetadata(QFile::encodeName(path).toStdString());
  return m_reader->ExifOrientation();
}

std::optional<QImage> TPhotoDecoder::Load(const QString& path) {
  std::optional<TFitted> fitted = LoadFitted(path, {});
  if (!fitted) return std::nullopt;
  return std::move(fitted->Picture);
}

std::optional<TPhotoDecoder::TFitted> TPhotoDecoder::LoadFitted(const QString& path, QSize area,
                                                                const TStop& stop) {
  // By the file's type before any open: a FIFO's open would hold the
  // decoding thread for good, a device's read would never end.
  const std::string native = QFile::encodeName(path).toStdString();
  const TFileType type = FileTypeOf(native);
  if (type == TFileType::Missing || type == TFileType::Folder) return std::nullopt;
  if (type != TFileType::Regular)
    throw TPictureError(TPictureError::TKind::Unreadable,
                        QFile::decodeName(QByteArray::fromStdString(NotRegularFileText(native))));
  const TPhotoKind kind = PhotoKindOf(native);
  if (kind == TPhotoKind::None) return std::nullopt;
  const bool jpeg = kind == TPhotoKind::Jpeg || kind == TPhotoKind::CameraRaw;
  const bool heif = kind == TPhotoKind::Heif;
  if (!jpeg) {
    // libheif turns the picture by the file's own boxes; the EXIF
    // orientation of a HEIF file repeats them and is not applied again.
    QImage picture = heif ? DecodeHeif(ReadWholeFile(path)) : LoadBitmap(path);
    const QSize full = picture.size();
    if (area.isValid() && !area.isEmpty()) {
      const QSize fit = FitPhoto(full, area);
      if (fit.width() < full.width() && fit.height() < full.height())
        picture = picture.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return TFitted{std::move(picture), full, {}};
  }

  QByteArray bytes;
  int orientation = 0;
  QSize largest;  // of a raw file's previews, as stored
  if (kind == TPhotoKind::CameraRaw) {
    std::optional<TFitted> raw = RawPreviewOrData(path, area, stop, bytes, orientation, largest);
    if (raw) return raw;
    if (bytes.isNull()) return std::nullopt;  // stopped
  } else {
    bytes = ReadWholeFile(path);
    orientation = Orientation(path);
  }
  const bool turned = orientation >= 5;
  // The fitted size counts upright; the decode works on the stored picture.
  const QSize stored = JpegStoredSize(bytes);
  const QSize full = turned ? stored.transposed() : stored;
  const QSize photo = largest.isEmpty() ? full : turned ? largest.transposed() : largest;
  QSize target;
  if (area.isValid() && !area.isEmpty() && !stored.isEmpty()) {
    const QSize fit = FitPhoto(full, area);
    target = turned ? fit.transposed() : fit;
  }
  m_warning.clear();
  QImage picture;
  const std::string_view file(bytes.constData(), std::size_t(bytes.size()));
  if (const std::optional<std::string_view> preview =
          target.isEmpty() ? std::nullopt : CoveringPreview(file, stored, target)) {
    try {
      picture = DecodeJpeg(QByteArray::fromRawData(preview->data(), qsizetype(preview->size())),
                           target, stop);
      if (picture.isNull()) return std::nullopt;  // stopped
    } catch (const TPictureError&) {
    }
    // A damaged preview: the primary is decoded after all.
    if (!m_warning.isEmpty()) picture = QImage();
    m_warning.clear();
  }
  if (picture.isNull()) picture = DecodeJpeg(bytes, target, stop);
  if (picture.isNull()) return std::nullopt;  // stopped
  const QString warning = m_warning.isEmpty() ? QString() : DamagedMessage(m_warning);
  if (!target.isEmpty() && picture.width() > target.width() && picture.height() > target.height())
    picture = picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return TFitted{Upright(picture, orientation), photo.isEmpty() ? picture.size() : photo, warning};
}

std::optional<TPhotoDecoder::TFitted> TPhotoDecoder::RawPreviewOrData(const QString& path,
                                                                      QSize area, const TStop& stop,
                                                                      QByteArray& jpeg,
                                                                      int& orientation,
                                                                      QSize& full) {
  const TPhotoFile file(path);
  const std::vector<TRawPreview> previews = RawPreviews(file.Source());
  const bool sized = area.isValid() && !area.isEmpty();
  const TRawPreview* chosen = previews.empty() ? nullptr : &previews.back();
  if (chosen) {
    // A preview is stored as the raw image is: the orientation the file
    // gives beside them turns both. A RAF's or a CR3's is the reader's.
    orientation = chosen->Orientation != 0 ? chosen->Orientation : Orientation(path);
    if (sized)
      for (const TRawPreview& p : previews)
        if (SameShape(p.Width, p.Height, chosen->Width, chosen->Height) &&
            Covers(p, orientation, area)) {
          chosen = &p;
          break;
        }
  }
  // No preview covers the area: the raw data itself, when LibRaw reads it
  // and it is larger than the largest preview.
  if (!chosen || (sized && !Covers(*chosen, orientation, area))) {
    QString damage;
    QImage picture = DecodeRawHalfSize(path, stop, &damage);
    if (stop && stop()) return std::nullopt;
    if (!picture.isNull() && (!chosen || qint64(picture.width()) * picture.height() >
                                             qint64(chosen->Width) * chosen->Height)) {
      const QSize decoded = picture.size();
      if (sized) {
        const QSize fit = FitPhoto(decoded, area);
        if (fit.width() < decoded.width() && fit.height() < decoded.height())
          picture = picture.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      }
      return TFitted{std::move(picture), decoded,
                     damage.isEmpty() ? QString() : DamagedMessage(damage)};
    }
  }
  if (!chosen)
    throw TPictureError(TPictureError::TKind::Undecodable,
                        QStringLiteral("The raw file holds no preview that can be shown"));
  jpeg = file.Range(chosen->Offset, chosen->Length);
  // The previews share the photo's frame: the largest tells its size best.
  full = QSize(previews.back().Width, previews.back().Height);
  return std::nullopt;
}

QImage TPhotoDecoder::DecodeJpeg(const QByteArray& bytes, QSize atLeast, const TStop& stop) {
  TJpegRequest request;
  request.AtLeast = atLeast;
  request.Stop = stop;
  TJpegPicture decoded = ::DecodeJpeg(bytes, request, *m_pool);
  m_warning = decoded.Warning;
  return std::move(decoded.Picture);
}

QImage TPhotoDecoder::DecodeForFrame(const QByteArray& photo, int orientation, QSize box) {
  // A camera raw file gives its preview, turned as IFD0 says when the
  // caller knows no orientation (the EXIF orientation of a JPEG or a HEIF
  // photo's EXIF data is what the callers read).
  QByteArray jpeg = photo;
  if (!photo.startsWith("\xFF\xD8")) {
    const std::string_view bytes(photo.constData(), std::size_t(photo.size()));
    if (const std::optional<TRawPreview> preview = LargestRawPreview(bytes)) {
      jpeg = photo.mid(qsizetype(preview->Offset), qsizetype(preview->Length));
      if (orientation == 0) orientation = preview->Orientation;
    }
  }
  // Orientations 5 to 8 store the picture on its side.
  const bool sideways = orientation >= 5 && orientation <= 8;
  TJpegRequest request;
  request.FillBox = sideways ? box.transposed() : box;
  request.Layout = TJpegLayout::Rgb888;
  request.ScaledAfter = true;
  // A camera's preview that covers the photo's fit in the box gives the same
  // frame for a fraction of the decode.
  const QSize stored = JpegStoredSize(jpeg);
  if (!stored.isEmpty() && !box.isEmpty()) {
    const QSize fit = FitPhoto(sideways ? stored.transposed() : stored, box);
    const std::string_view file(jpeg.constData(), std::size_t(jpeg.size()));
    if (const std::optional<std::string_view> preview =
            CoveringPreview(file, stored, sideways ? fit.transposed() : fit)) {
      try {
        TJpegPicture decoded = ::DecodeJpeg(
            QByteArray::fromRawData(preview->data(), qsizetype(preview->size())), request, *m_pool);
        if (decoded.Warning.isEmpty()) return Upright(decoded.Picture, orientation);
      } catch (const TPictureError&) {
      }
      // A damaged preview: the primary is decoded after all.
    }
  }
  return Upright(::DecodeJpeg(jpeg, request, *m_pool).Picture, orientation);
}

QImage TPhotoDecoder::DecodeForFrame(const QString& path, int orientation, QSize box) {
  if (PhotoKindOf(QFile::encodeName(path).toStdString()) != TPhotoKind::CameraRaw)
    return DecodeForFrame(ReadWholeFile(path), orientation, box);
  const TPhotoFile file(path);
  const std::optional<TRawPreview> preview = LargestRawPreview(file.Source());
  // A JPEG saved under a raw name is the picture itself.
  char start[2] = {};
  if (!preview && file.Source().ReadAt(0, start, 2) == 2 && start[0] == '\xFF' &&
      start[1] == '\xD8')
    return DecodeForFrame(ReadWholeFile(path), orientation, box);
  if (!preview)
    throw TPictureError(TPictureError::TKind::Undecodable,
                        QStringLiteral("The raw file holds no preview that can be shown"));
  return DecodeForFrame(file.Range(preview->Offset, preview->Length),
                        orientation != 0 ? orientation : preview->Orientation, box);
}

QImage TPhotoDecoder::LoadBitmap(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TPictureError(TPictureError::TKind::Unreadable,
                        QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
  QImageReader reader(&file, "bmp");
  // The extension chose the decoder: content of another kind is not valid.
  reader.setAutoDetectImageFormat(false);
  const QSize size = reader.size();
  if (size.isValid()) CheckPixelCount(size.width(), size.height());
  // Qt's own cap is lower than ours; let ours be the one that decides.
  reader.setAllocationLimit(int(MaxPixels * 4 / (1024 * 1024)) + 1);
  QImage image = reader.read();
  if (image.isNull())
    throw TPictureError(TPictureError::TKind::Undecodable,
                        QStringLiteral("Bitmap image is not valid"));
  return image;
}
