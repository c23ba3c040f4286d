/*
 * Turns a QImage into the bytes of a HEIC file, all in memory. EncodeHeic takes libheif's C calls
 * in their order, and Check turns a failed one into an exception, so that a single catch block can
 * release whatever exists by then.
 */
#pragma once

// HEIF photos made at test time with libheif's own HEVC encoder (x265),
// with an EXIF item when one is given.

#include <libheif/heif.h>

#include <QByteArray>
#include <QImage>
#include <stdexcept>
#include <string>

namespace heiffixture {

inline void Check(const heif_error& error) {
  if (error.code != heif_error_Ok)
    throw std::runtime_error(std::string("libheif: ") + (error.message ? error.message : ""));
}

// Encodes the picture (even sizes) as a HEIC file; `exif` is "Exif\0\0" and
// the TIFF bytes, or empty.
inline QByteArray EncodeHeic(const QImage& picture, const std::string& exif = {}) {
  // Three bytes a pixel, the layout of the interleaved RGB plane below; any alpha is dropped.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
  heif_context* context = heif_context_alloc();
  // Null until made, which is how the catch block knows what to release.
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  heif_image_handle* handle = nullptr;
  QByteArray bytes;
  try {
    Check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
    Check(heif_encoder_set_lossy_quality(encoder, 95));
    Check(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                            heif_chroma_interleaved_RGB, &image));
    Check(heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8));
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Row by row, as the two strides may differ: at width 10 a row has 30 bytes of pixels, but
    // QImage pads it to 32.
    for (int y = 0; y < rgb.height(); ++y)
      std::copy_n(rgb.constScanLine(y), rgb.width() * 3, plane + std::ptrdiff_t(y) * stride);
    Check(heif_context_encode_image(context, image, encoder, nullptr, &handle));
    if (!exif.empty())
      Check(heif_context_add_exif_metadata(context, handle, exif.data(), int(exif.size())));
    heif_writer writer{};
    writer.writer_api_version = 1;
    // Without a capture the lambda converts to the C function pointer; the array arrives through
    // `out`, the last argument of heif_context_write.
    writer.write = [](heif_context*, const void* data, size_t size, void* out) {
      static_cast<QByteArray*>(out)->append(static_cast<const char*>(data), qsizetype(size));
      return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    Check(heif_context_write(context, &writer, &bytes));
  } catch (...) {
    if (handle) heif_image_handle_release(handle);
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    throw;
  }
  heif_image_handle_release(handle);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return bytes;
}

}  // namespace heiffixture
