#include "JpegDecode.h"

#include <QSysInfo>
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "ImageBufferPool.h"
#include "PictureError.h"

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

// One decompression, in phases so that the output buffer is allocated by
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
  int ReadHeader(const QByteArray& bytes, TJpegLayout layout) {
    if (setjmp(m_error.Jump)) return Code();
    jpeg_create_decompress(&m_info);
    m_created = true;
    jpeg_mem_src(&m_info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&m_info, TRUE);
    m_info.scale_num = 1;
    m_info.scale_denom = 1;
    m_outWidth = m_info.image_width;
    m_outHeight = m_info.image_height;
    m_info.dct_method = JDCT_IFAST;
    m_info.do_block_smoothing = TRUE;
    m_info.buffered_image = FALSE;
    m_info.quantize_colors = FALSE;
    if (layout == TJpegLayout::Rgb888)
      m_info.out_color_space = JCS_RGB;
    else
      m_info.out_color_space =
          m_info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : QImageBgra();
    return 0;
  }

  bool Grey() const { return m_info.out_color_space == JCS_GRAYSCALE; }
  int Components() const {
    if (Grey()) return 1;
    return m_info.out_color_space == JCS_RGB ? 3 : 4;
  }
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
  // none smaller does, or for 0 x 0), or, with `fill`, whose picture fills
  // a w x h box where its fit meets the box. Returns 0, or libjpeg's
  // message code.
  int ChooseScale(JDIMENSION w, JDIMENSION h, bool fill, bool scaledAfter) {
    if (setjmp(m_error.Jump)) return Code();
    unsigned chosen = 8;
    if (w > 0 && h > 0) {
      // The side the fit meets: w across when w / width <= h / height.
      const bool across =
          std::uint64_t(w) * m_info.image_height <= std::uint64_t(h) * m_info.image_width;
      for (unsigned n = 1; n < 8; ++n) {
        m_info.scale_num = n;
        m_info.scale_denom = 8;
        jpeg_calc_output_dimensions(&m_info);
        // Filling counts the exact n/8 of the side, before rounding up.
        const bool enough =
            fill ? (across ? std::uint64_t(m_info.image_width) * n >= std::uint64_t(w) * 8
                           : std::uint64_t(m_info.image_height) * n >= std::uint64_t(h) * 8)
                 : m_info.output_width >= w && m_info.output_height >= h;
        if (enough) {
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
    if (chosen < 8 || scaledAfter) m_info.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&m_info);
    m_outWidth = m_info.output_width;
    m_outHeight = m_info.output_height;
    return 0;
  }

  // Decodes every scanline into `bits`, rows `bytesPerLine` apart. The
  // buffer holds OutputHeight() rows of OutputWidth() pixels of the chosen
  // layout. Gives up, returning Stopped, once `stop` says so.
  static constexpr int Stopped = -2;
  int Decode(unsigned char* bits, std::size_t bytesPerLine, const TDecodeStop& stop) {
    if (setjmp(m_error.Jump)) return Code();
    jpeg_start_decompress(&m_info);
    // The output must be the size that the buffer was made for; anything
    // else would write outside it.
    if (m_info.output_width != m_outWidth || m_info.output_height != m_outHeight ||
        m_info.output_components != Components())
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

  // libjpeg's own words for the failure that ended the last phase.
  QString Words() {
    char text[JMSG_LENGTH_MAX] = {};
    (*m_error.Manager.format_message)(reinterpret_cast<j_common_ptr>(&m_info), text);
    return QString::fromLocal8Bit(text);
  }

  // The failure with its number, and libjpeg's warning when the data ran
  // out first: a truncated file most often fails as "no image", which alone
  // would not say why.
  [[noreturn]] void Throw(int code) {
    const QString words = Words();
    QString message = words;
    if (m_error.SawEndOfData)
      message += QStringLiteral("; ") +
                 QString::fromLocal8Bit(m_error.Manager.jpeg_message_table[JWRN_JPEG_EOF]);
    // The number, as users have always been told it, then what it means.
    throw TPictureError(TPictureError::TKind::Undecodable,
                        QStringLiteral("JPEG error #%1: %2").arg(code).arg(message), words);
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

  jpeg_decompress_struct m_info{};
  TJpegError m_error{};
  bool m_created = false;
  JDIMENSION m_outWidth = 0;
  JDIMENSION m_outHeight = 0;
};

}  // namespace

TJpegPicture DecodeJpeg(const QByteArray& bytes, const TJpegRequest& request,
                        TImageBufferPool& pool) {
  TJpegSession session;
  if (const int code = session.ReadHeader(bytes, request.Layout)) session.Throw(code);
  CheckPixelCount(session.Width(), session.Height());
  const bool fill = !request.FillBox.isEmpty();
  const QSize cover = fill ? request.FillBox : request.AtLeast;
  if (!cover.isEmpty() || request.ScaledAfter) {
    if (const int code =
            session.ChooseScale(JDIMENSION(std::max(cover.width(), 0)),
                                JDIMENSION(std::max(cover.height(), 0)), fill, request.ScaledAfter))
      session.Throw(code);
  }
  const qint64 width = session.OutputWidth();
  const qint64 height = session.OutputHeight();
  const int components = session.Components();
  // Rows of 32-bit pixels are aligned by themselves; others are padded to
  // four bytes as QImage expects.
  const qsizetype bytesPerLine = (width * components + 3) / 4 * 4;
  TImageBufferPool::Buffer buffer = pool.Take(std::size_t(bytesPerLine * height));
  if (const int code =
          session.Decode(buffer.Bytes.get(), std::size_t(bytesPerLine), request.Stop)) {
    pool.Give(std::move(buffer));
    if (code == TJpegSession::Stopped) return {};
    session.Throw(code);
  }
  const QImage::Format format = components == 1   ? QImage::Format_Grayscale8
                                : components == 3 ? QImage::Format_RGB888
                                                  : QImage::Format_RGB32;
  return {pool.Wrap(std::move(buffer), int(width), int(height), bytesPerLine, format),
          session.Warning()};
}

QSize JpegStoredSize(const QByteArray& bytes) {
  TJpegSession probe;
  if (probe.ReadHeader(bytes, TJpegLayout::Rgb32) != 0) return {};
  return QSize(int(std::min<JDIMENSION>(probe.Width(), INT_MAX)),
               int(std::min<JDIMENSION>(probe.Height(), INT_MAX)));
}
