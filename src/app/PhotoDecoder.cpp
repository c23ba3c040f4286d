#include "PhotoDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>
#include <csetjmp>
#include <cstdio>
#include <mutex>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <libheif/heif.h>

#include <climits>

#include "AppError.h"
#include "FileReader.h"
#include "ImgData.h"
#include "PhotoArea.h"
#include "Previews.h"

// Keeps one spare pixel buffer between decodes. The buffer of the picture on
// screen comes back here when that picture is released, so a steady run of
// photos alternates between two buffers whose pages are already mapped.
class TImageBufferPool : public std::enable_shared_from_this<TImageBufferPool> {
 public:
  struct Buffer {
    std::unique_ptr<uchar[]> Bytes;
    std::size_t Size = 0;
  };

  Buffer Take(std::size_t size) {
    std::lock_guard lock(m_mutex);
    if (m_spare.Bytes && m_spare.Size >= size) return std::move(m_spare);
    // Too small to reuse: free it before taking the larger one.
    m_spare = {};
    return {std::unique_ptr<uchar[]>(new uchar[size]), size};
  }

  void Give(Buffer buffer) {
    std::lock_guard lock(m_mutex);
    if (!m_spare.Bytes || buffer.Size > m_spare.Size) m_spare = std::move(buffer);
  }

  // A QImage over `buffer` that returns it here when its last copy goes.
  QImage Wrap(Buffer buffer, int width, int height, qsizetype bytesPerLine, QImage::Format format) {
    auto* owner = new Owner{shared_from_this(), std::move(buffer)};
    QImage image(owner->Held.Bytes.get(), width, height, bytesPerLine, format, &Release, owner);
    if (image.isNull()) {
      Release(owner);
      throw TAppError(TooLargeMessage(width, height));
    }
    return image;
  }

 private:
  struct Owner {
    std::shared_ptr<TImageBufferPool> Pool;
    Buffer Held;
  };

  static void Release(void* info) {
    auto* owner = static_cast<Owner*>(info);
    owner->Pool->Give(std::move(owner->Held));
    delete owner;
  }

  std::mutex m_mutex;
  Buffer m_spare;
};

namespace {

// libjpeg reports errors through a callback that must not return; it jumps
// back to the phase that is running, which turns the code into a message.
struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  bool SawEndOfData = false;
  // libjpeg's words for the first warning (damaged or missing data), if any.
  char FirstWarning[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}

// Warnings (a truncated file, extraneous bytes) are not failures: the
// library fills what is missing and the picture is shown. The end of the
// data is remembered to explain a failure that follows it.
extern "C" void JpegEmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  if (info->err->msg_code == JWRN_JPEG_EOF) error->SawEndOfData = true;
  if (info->err->num_warnings++ == 0) info->err->format_message(info, error->FirstWarning);
}
extern "C" void JpegOutputMessage(j_common_ptr) {}

// One decompression, in two phases so that the output buffer is allocated by
// C++ code between them: no C++ object lives in a frame that a longjmp
// crosses.
class TJpegSession {
 public:
  TJpegSession() {
    m_info.err = jpeg_std_error(&m_error.Manager);
    m_error.Manager.error_exit = JpegErrorExit;
    m_error.Manager.emit_message = JpegEmitMessage;
    m_error.Manager.output_message = JpegOutputMessage;
  }
  ~TJpegSession() {
    if (m_created) jpeg_destroy_decompress(&m_info);
  }
  TJpegSession(const TJpegSession&) = delete;
  TJpegSession& operator=(const TJpegSession&) = delete;

  // Returns 0, or libjpeg's message code.
  int ReadHeader(const unsigned char* data, unsigned long size) {
    if (setjmp(m_error.Jump)) return Code();
    jpeg_create_decompress(&m_info);
    m_created = true;
    jpeg_mem_src(&m_info, data, size);
    jpeg_read_header(&m_info, TRUE);
    m_info.scale_num = 1;
    m_info.scale_denom = 1;
    m_outWidth = m_info.image_width;
    m_outHeight = m_info.image_height;
    m_info.dct_method = JDCT_IFAST;
    m_info.do_block_smoothing = TRUE;
    m_info.buffered_image = FALSE;
    m_info.quantize_colors = FALSE;
    m_info.out_color_space =
        m_info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : QImageBgra();
    return 0;
  }

  bool Grey() const { return m_info.out_color_space == JCS_GRAYSCALE; }
  // What libjpeg warned of first while decoding; empty when nothing.
  QString Warning() const {
    return m_error.Manager.num_warnings > 0 ? QString::fromLocal8Bit(m_error.FirstWarning)
                                            : QString();
  }
  JDIMENSION Width() const { return m_info.image_width; }
  JDIMENSION Height() const { return m_info.image_height; }
  // The size the decode gives at the scale chosen.
  JDIMENSION OutputWidth() const { return m_outWidth; }
  JDIMENSION OutputHeight() const { return m_outHeight; }

  // The smallest scale of n/8 whose output covers w x h (full scale when
  // none smaller does, or for 0 x 0). Returns 0, or libjpeg's message code.
  int ChooseScale(JDIMENSION w, JDIMENSION h) {
    if (setjmp(m_error.Jump)) return Code();
    unsigned chosen = 8;
    if (w > 0 && h > 0) {
      for (unsigned n = 1; n < 8; ++n) {
        m_info.scale_num = n;
        m_info.scale_denom = 8;
        jpeg_calc_output_dimensions(&m_info);
        if (m_info.output_width >= w && m_info.output_height >= h) {
          chosen = n;
          break;
        }
      }
    }
    m_info.scale_num = chosen;
    m_info.scale_denom = 8;
    // A reduced picture is smoothed down again after: the plain chroma
    // upsampling (merged with the colour conversion) is faster and the
    // difference does not survive the scale.
    if (chosen < 8) m_info.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&m_info);
    m_outWidth = m_info.output_width;
    m_outHeight = m_info.output_height;
    return 0;
  }

  // Decodes every scanline into `bits`, rows `bytesPerLine` apart. The
  // buffer holds OutputHeight() rows of OutputWidth() pixels of the chosen
  // layout. Gives up, returning Stopped, once `stop` says so.
  static constexpr int Stopped = -2;
  int Decode(unsigned char* bits, std::size_t bytesPerLine, const TPhotoDecoder::TStop& stop) {
    if (setjmp(m_error.Jump)) return Code();
    jpeg_start_decompress(&m_info);
    // The output must be the size that the buffer was made for; anything
    // else would write outside it.
    if (m_info.output_width != m_outWidth || m_info.output_height != m_outHeight ||
        m_info.output_components != (Grey() ? 1 : 4))
      ERREXIT(&m_info, JERR_BUFFER_SIZE);
    while (m_info.output_scanline < m_info.output_height) {
      if (stop && stop()) {
        jpeg_abort_decompress(&m_info);
        return Stopped;
      }
      JSAMPROW rows[16];
      const JDIMENSION first = m_info.output_scanline;
      JDIMENSION count = std::min<JDIMENSION>(16, m_info.output_height - first);
      for (JDIMENSION r = 0; r < count; ++r) rows[r] = bits + std::size_t(first + r) * bytesPerLine;
      jpeg_read_scanlines(&m_info, rows, count);
    }
    jpeg_finish_decompress(&m_info);
    return 0;
  }

 private:
  static J_COLOR_SPACE QImageBgra() {
    // QImage::Format_RGB32 is 0xffRRGGBB in a 32-bit word: B, G, R, 0xFF in
    // memory on little-endian machines. The alpha variants set the fourth
    // byte to 0xFF, which RGB32 requires.
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
  }

  int Code() const {
    // A code of 0 would read as success; libjpeg never raises it, but
    // keep the failure a failure.
    return m_info.err->msg_code != 0 ? m_info.err->msg_code : -1;
  }

 public:
  // libjpeg's own words for the failure that ended the last phase, and its
  // warning when the data ran out first: a truncated file most often fails
  // as "no image", which alone would not say why.
  QString Message() {
    char text[JMSG_LENGTH_MAX] = {};
    (*m_error.Manager.format_message)(reinterpret_cast<j_common_ptr>(&m_info), text);
    QString message = QString::fromLocal8Bit(text);
    if (m_error.SawEndOfData)
      message += QStringLiteral("; ") +
                 QString::fromLocal8Bit(m_error.Manager.jpeg_message_table[JWRN_JPEG_EOF]);
    return message;
  }

 private:
  jpeg_decompress_struct m_info{};
  TJpegError m_error{};
  bool m_created = false;
  JDIMENSION m_outWidth = 0;
  JDIMENSION m_outHeight = 0;
};

// The number, as users have always been told it, then what it means.
[[noreturn]] void ThrowJpegError(int code, const QString& message) {
  throw TAppError(QStringLiteral("JPEG error #%1: %2").arg(code).arg(message));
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
    const qint64 across = qint64(size->Width) * stored.height();
    const qint64 down = qint64(size->Height) * stored.width();
    if (std::abs(across - down) * 100 > across) continue;
    const qint64 pixels = qint64(size->Width) * size->Height;
    if (!best || pixels < bestPixels) {
      best = jpeg;
      bestPixels = pixels;
    }
  }
  return best;
}

void CheckPixelCount(qint64 width, qint64 height) {
  // Division, not multiplication: the product of two declared sizes is not
  // trusted before it is known to fit.
  if (width > 0 && height > TPhotoDecoder::MaxPixels / width)
    throw TAppError(TooLargeMessage(width, height));
}

QByteArray ReadWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TAppError(QStringLiteral("Cannot open file \"%1\". %2")
                        .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
  if (file.size() > TPhotoDecoder::MaxFileBytes) throw TAppError(FileTooLargeMessage(file.size()));
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw TAppError(QStringLiteral("Cannot read file \"%1\". %2")
                        .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
  return bytes;
}

}  // namespace

QString UpperExtension(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return {};
  QString ext = name.mid(dot);
  for (QChar& c : ext)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 'a' + 'A');
  return ext;
}

QString TooLargeMessage(qint64 width, qint64 height) {
  return QStringLiteral("Picture is too large to show (%1 x %2 pixels)").arg(width).arg(height);
}

QString DamagedMessage(const QString& why) {
  return QStringLiteral("The file is damaged; what decodes is shown (%1).").arg(why);
}

QString FileTooLargeMessage(qint64 bytes) {
  return QStringLiteral("Picture file is too large to show (%1 bytes)").arg(bytes);
}

QImage Upright(const QImage& stored, int orientation) {
  // EXIF orientation names the sides that the stored rows and columns
  // start at; each case undoes its own.
  switch (orientation) {
    case 2:
      return stored.mirrored(true, false);
    case 3:
      return stored.mirrored(true, true);
    case 4:
      return stored.mirrored(false, true);
    case 5:
      return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
      return stored.transformed(QTransform().rotate(90));
    case 7:
      return stored.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8:
      return stored.transformed(QTransform().rotate(270));
    default:
      return stored;
  }
}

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
    throw TAppError(QFile::decodeName(QByteArray::fromStdString(NotRegularFileText(native))));
  const QString ext = UpperExtension(path);
  const bool jpeg = ext == u".JPG" || ext == u".JPEG" || ext == u".JPE";
  const bool heif = ext == u".HEIC" || ext == u".HEIF" || ext == u".HIF";
  if (!jpeg && !heif && ext != u".BMP") return std::nullopt;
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

  const QByteArray bytes = ReadWholeFile(path);
  const int orientation = Orientation(path);
  const bool turned = orientation >= 5;
  // The fitted size counts upright; the decode works on the stored picture.
  QSize stored;
  {
    TJpegSession probe;
    if (probe.ReadHeader(reinterpret_cast<const unsigned char*>(bytes.constData()),
                         static_cast<unsigned long>(bytes.size())) == 0)
      stored = QSize(int(std::min<JDIMENSION>(probe.Width(), INT_MAX)),
                     int(std::min<JDIMENSION>(probe.Height(), INT_MAX)));
  }
  const QSize full = turned ? stored.transposed() : stored;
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
    } catch (const TAppError&) {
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
  return TFitted{Upright(picture, orientation), full.isEmpty() ? picture.size() : full, warning};
}

QImage TPhotoDecoder::DecodeJpeg(const QByteArray& bytes, QSize atLeast, const TStop& stop) {
  TJpegSession session;
  if (const int code = session.ReadHeader(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                          static_cast<unsigned long>(bytes.size())))
    ThrowJpegError(code, session.Message());
  CheckPixelCount(session.Width(), session.Height());
  if (!atLeast.isEmpty()) {
    if (const int code =
            session.ChooseScale(JDIMENSION(atLeast.width()), JDIMENSION(atLeast.height())))
      ThrowJpegError(code, session.Message());
  }
  const qint64 width = session.OutputWidth();
  const qint64 height = session.OutputHeight();
  const bool grey = session.Grey();
  // Rows of 32-bit pixels are aligned by themselves; greyscale rows are
  // padded to four bytes as QImage expects.
  const qsizetype bytesPerLine = grey ? (width + 3) / 4 * 4 : width * 4;
  TImageBufferPool::Buffer buffer = m_pool->Take(std::size_t(bytesPerLine * height));
  if (const int code = session.Decode(buffer.Bytes.get(), std::size_t(bytesPerLine), stop)) {
    m_pool->Give(std::move(buffer));
    if (code == TJpegSession::Stopped) return {};
    ThrowJpegError(code, session.Message());
  }
  m_warning = session.Warning();
  return m_pool->Wrap(std::move(buffer), int(width), int(height), bytesPerLine,
                      grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
}

namespace {

// Owns what libheif hands out.
struct THeifContext {
  heif_context* Context = heif_context_alloc();
  heif_image_handle* Handle = nullptr;
  heif_image* Image = nullptr;
  ~THeifContext() {
    if (Image) heif_image_release(Image);
    if (Handle) heif_image_handle_release(Handle);
    heif_context_free(Context);
  }
};

void CheckHeif(const heif_error& error) {
  if (error.code != heif_error_Ok)
    throw TAppError(QStringLiteral("HEIF error #%1: %2")
                        .arg(int(error.code))
                        .arg(QString::fromUtf8(error.message ? error.message : "")));
}

}  // namespace

QImage TPhotoDecoder::DecodeHeif(const QByteArray& bytes) {
  THeifContext heif;
  CheckHeif(heif_context_read_from_memory_without_copy(heif.Context, bytes.constData(),
                                                       std::size_t(bytes.size()), nullptr));
  CheckHeif(heif_context_get_primary_image_handle(heif.Context, &heif.Handle));
  // The sizes the file declares are refused before any pixel is decoded.
  CheckPixelCount(heif_image_handle_get_width(heif.Handle),
                  heif_image_handle_get_height(heif.Handle));
  CheckHeif(heif_decode_image(heif.Handle, &heif.Image, heif_colorspace_RGB,
                              heif_chroma_interleaved_RGB, nullptr));
  int stride = 0;
  const uint8_t* data =
      heif_image_get_plane_readonly(heif.Image, heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(heif.Image, heif_channel_interleaved);
  const int height = heif_image_get_height(heif.Image, heif_channel_interleaved);
  if (!data || width <= 0 || height <= 0) throw TAppError(QStringLiteral("HEIF image is empty"));
  CheckPixelCount(width, height);
  // A copy in the window's usual format; libheif's planes go with it.
  return QImage(data, width, height, stride, QImage::Format_RGB888)
      .convertToFormat(QImage::Format_RGB32);
}

QImage TPhotoDecoder::LoadBitmap(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw TAppError(QStringLiteral("Cannot open file \"%1\". %2")
                        .arg(QFileInfo(path).absoluteFilePath(), file.errorString()));
  QImageReader reader(&file, "bmp");
  // The extension chose the decoder: content of another kind is not valid.
  reader.setAutoDetectImageFormat(false);
  const QSize size = reader.size();
  if (size.isValid()) CheckPixelCount(size.width(), size.height());
  // Qt's own cap is lower than ours; let ours be the one that decides.
  reader.setAllocationLimit(int(MaxPixels * 4 / (1024 * 1024)) + 1);
  QImage image = reader.read();
  if (image.isNull()) throw TAppError(QStringLiteral("Bitmap image is not valid"));
  return image;
}
