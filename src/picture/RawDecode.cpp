#include "RawDecode.h"

#include <libraw/libraw.h>

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "PictureError.h"

namespace {

// LibRaw asks now and then whether to go on; non-zero stops it.
int Progress(void* data, LibRaw_progress, int, int) {
  const auto* stop = static_cast<const TDecodeStop*>(data);
  return *stop && (*stop)() ? 1 : 0;
}

// LibRaw meets raw data that ends early (offset -1) or does not decode. Its
// own handler prints to the standard error; where LibRaw goes on, the
// picture is shown with a note, as a damaged JPEG is.
void DataError(void* data, const char*, const int offset) {
  auto* warning = static_cast<QString*>(data);
  if (!warning->isEmpty()) return;
  *warning = offset < 0 ? QStringLiteral("the raw data ends early")
                        : QStringLiteral("the raw data is damaged at byte %1").arg(offset);
}

}  // namespace

QImage DecodeRawHalfSize(const QString& path, const TDecodeStop& stop, QString* warning) {
  QString problem;
  // LibRaw's object holds its buffers inline (some hundreds of kilobytes):
  // not on the stack of a pool thread.
  const auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  raw->imgdata.params.half_size = 1;
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.output_bps = 8;
  raw->set_progress_handler(Progress, const_cast<TDecodeStop*>(&stop));
  raw->set_dataerror_handler(DataError, &problem);
  if (raw->open_file(QFile::encodeName(path).constData()) != LIBRAW_SUCCESS) return {};
  const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
  CheckPixelCount(sizes.raw_width, sizes.raw_height);
  // A header that claims more sensor cells than the file can hold at two
  // bits a cell (raw data is never packed tighter) describes data that is
  // not there: LibRaw would make a picture of the zeros past the end.
  const qint64 cells = qint64(sizes.raw_width) * sizes.raw_height;
  if (cells == 0 || QFileInfo(path).size() < cells / 4) return {};
  if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return {};
  int error = 0;
  libraw_processed_image_t* made = raw->dcraw_make_mem_image(&error);
  if (!made) return {};
  const std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
      made, LibRaw::dcraw_clear_mem);
  if (image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8) return {};
  const QImage rgb(image->data, image->width, image->height, image->width * 3,
                   QImage::Format_RGB888);
  if (warning) *warning = problem;
  return rgb.convertToFormat(QImage::Format_RGB32);
}
