#include "JpegEncoder.h"

#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

// Compresses row by row into memory that libjpeg allocates, then copies the result into a
// QByteArray. Anything but 8-bit greyscale is first converted to three bytes a pixel, to match the
// input layout declared to libjpeg.
QByteArray CompressJpeg(const QImage& image, int quality, const std::string& exif) {
  const bool grey = image.format() == QImage::Format_Grayscale8;
  const QImage pixels = grey ? image : image.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(pixels.width());
  info.image_height = JDIMENSION(pixels.height());
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Needs in_color_space set first, and resets the other parameters, so quality and the JFIF
  // choice come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (!exif.empty()) info.write_JFIF_header = FALSE;
  jpeg_start_compress(&info, TRUE);
  // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
  if (!exif.empty())
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                      unsigned(exif.size()));
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.constScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // `out` and `size` are final only after jpeg_finish_compress; destroying the compressor leaves
  // that buffer to be freed here.
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}
