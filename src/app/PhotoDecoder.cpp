#include "PhotoDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <csetjmp>
#include <cstdio>
#include <mutex>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "AppError.h"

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
};

extern "C" void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}

// Warnings (a truncated file, extraneous bytes) are not failures: the
// library fills what is missing and the picture is shown. The end of the
// data is remembered to explain a failure that follows it.
extern "C" void JpegEmitMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
    reinterpret_cast<TJpegError*>(info->err)->SawEndOfData = true;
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
    m_info.dct_method = JDCT_IFAST;
    m_info.do_block_smoothing = TRUE;
    m_info.buffered_image = FALSE;
    m_info.quantize_colors = FALSE;
    m_info.out_color_space =
        m_info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : QImageBgra();
    return 0;
  }

  bool Grey() const { return m_info.out_color_space == JCS_GRAYSCALE; }
  JDIMENSION Width() const { return m_info.image_width; }
  JDIMENSION Height() const { return m_info.image_height; }

  // Decodes every scanline into `bits`, rows `bytesPerLine` apart. The
  // buffer holds Height() rows of Width() pixels of the chosen layout.
  int Decode(unsigned char* bits, std::size_t bytesPerLine) {
    if (setjmp(m_error.Jump)) return Code();
    jpeg_start_decompress(&m_info);
    // Full scale: the output is the declared size that the buffer was made
    // for; anything else would write outside it.
    if (m_info.output_width != m_info.image_width || m_info.output_height != m_info.image_height ||
        m_info.output_components != (Grey() ? 1 : 4))
      ERREXIT(&m_info, JERR_BUFFER_SIZE);
    while (m_info.output_scanline < m_info.output_height) {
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
};

// The number, as users have always been told it, then what it means.
[[noreturn]] void ThrowJpegError(int code, const QString& message) {
  throw TAppError(QStringLiteral("JPEG error #%1: %2").arg(code).arg(message));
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

QString FileTooLargeMessage(qint64 bytes) {
  return QStringLiteral("Picture file is too large to show (%1 bytes)").arg(bytes);
}

TPhotoDecoder::TPhotoDecoder() : m_pool(std::make_shared<TImageBufferPool>()) {}
TPhotoDecoder::~TPhotoDecoder() = default;

std::optional<QImage> TPhotoDecoder::Load(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || info.isDir()) return std::nullopt;
  const QString ext = UpperExtension(path);
  if (ext == u".JPG" || ext == u".JPEG" || ext == u".JPE") return DecodeJpeg(ReadWholeFile(path));
  if (ext == u".BMP") return LoadBitmap(path);
  return std::nullopt;
}

QImage TPhotoDecoder::DecodeJpeg(const QByteArray& bytes) {
  TJpegSession session;
  if (const int code = session.ReadHeader(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                          static_cast<unsigned long>(bytes.size())))
    ThrowJpegError(code, session.Message());
  const qint64 width = session.Width();
  const qint64 height = session.Height();
  CheckPixelCount(width, height);
  const bool grey = session.Grey();
  // Rows of 32-bit pixels are aligned by themselves; greyscale rows are
  // padded to four bytes as QImage expects.
  const qsizetype bytesPerLine = grey ? (width + 3) / 4 * 4 : width * 4;
  TImageBufferPool::Buffer buffer = m_pool->Take(std::size_t(bytesPerLine * height));
  if (const int code = session.Decode(buffer.Bytes.get(), std::size_t(bytesPerLine))) {
    m_pool->Give(std::move(buffer));
    ThrowJpegError(code, session.Message());
  }
  return m_pool->Wrap(std::move(buffer), int(width), int(height), bytesPerLine,
                      grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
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
