/*
 * Decodes through libheif in a fixed order: read the bytes, take the primary image's handle, check
 * its size, decode to interleaved RGB and convert the result to a QImage. THeifContext holds what
 * each step obtains, so a throw part way still releases it. CheckHeif turns a libheif error into
 * that throw.
 */
#include "HeifDecode.h"

#include <libheif/heif.h>

#include "PictureError.h"

namespace {

// Owns what libheif hands out.
struct THeifContext {
  heif_context* Context = heif_context_alloc();
  heif_image_handle* Handle = nullptr;
  heif_image* Image = nullptr;
  // Releases in reverse order of acquisition; the null tests cover a decode that stopped before
  // the handle or image existed.
  ~THeifContext() {
    if (Image) heif_image_release(Image);
    if (Handle) heif_image_handle_release(Handle);
    heif_context_free(Context);
  }
};

void CheckHeif(const heif_error& error) {
  if (error.code != heif_error_Ok) {
    const QString words = QString::fromUtf8(error.message ? error.message : "");
    throw TPictureError(TPictureError::TKind::Undecodable,
                        QStringLiteral("HEIF error #%1: %2").arg(int(error.code)).arg(words),
                        words);
  }
}

}  // namespace

QImage DecodeHeif(const QByteArray& bytes) {
  THeifContext heif;
  // libheif reads from `bytes` in place, so they must stay alive and unchanged as long as the
  // context does.
  CheckHeif(heif_context_read_from_memory_without_copy(heif.Context, bytes.constData(),
                                                       std::size_t(bytes.size()), nullptr));
  CheckHeif(heif_context_get_primary_image_handle(heif.Context, &heif.Handle));
  CheckPixelCount(heif_image_handle_get_width(heif.Handle),
                  heif_image_handle_get_height(heif.Handle));
  CheckHeif(heif_decode_image(heif.Handle, &heif.Image, heif_colorspace_RGB,
                              heif_chroma_interleaved_RGB, nullptr));
  int stride = 0;
  const uint8_t* data =
      heif_image_get_plane_readonly(heif.Image, heif_channel_interleaved, &stride);
  const int width = heif_image_get_width(heif.Image, heif_channel_interleaved);
  const int height = heif_image_get_height(heif.Image, heif_channel_interleaved);
  if (!data || width <= 0 || height <= 0)
    throw TPictureError(TPictureError::TKind::Undecodable, QStringLiteral("HEIF image is empty"));
  // The earlier check saw only the handle's size; this one covers the decoded plane.
  CheckPixelCount(width, height);
  // A copy in the window's usual format; libheif's planes go with it.
  return QImage(data, width, height, stride, QImage::Format_RGB888)
      .convertToFormat(QImage::Format_RGB32);
}
