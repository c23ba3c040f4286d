#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class TImageBufferPool;

// Checked now and then while decoding: true stops the decode, which then
// gives nothing.
using TDecodeStop = std::function<bool()>;

// What a JPEG decode gives.
enum class TJpegLayout {
  Rgb32,   // 32-bit RGB (QImage::Format_RGB32); 8-bit for greyscale
  Rgb888,  // three bytes a pixel (QImage::Format_RGB888), greyscale too
};

struct TJpegRequest {
  // Decoded at the smallest DCT scale (n/8) whose picture covers this; full
  // size when empty or when no smaller scale does.
  QSize AtLeast;
  // When not empty, instead: at the smallest scale whose picture still fills
  // this box (as stored) where its fit meets the box's sides.
  QSize FillBox;
  TJpegLayout Layout = TJpegLayout::Rgb32;
  // The caller scales the picture again at any scale: the plain chroma
  // upsampling is used even at full size.
  bool ScaledAfter = false;
  TDecodeStop Stop;
};

struct TJpegPicture {
  QImage Picture;  // null when the request's Stop ended the decode
  // libjpeg's words for the first warning (damaged or missing data), if any.
  QString Warning;
};

// Decodes a JPEG from memory with libjpeg: the fast integer IDCT and block
// smoothing. The size the header declares is refused (TooLarge) above
// MaxPicturePixels before anything is allocated. The pixels live in a
// buffer of `pool`, handed back once the picture is released. Throws
// TPictureError (Undecodable) with libjpeg's number and words.
TJpegPicture DecodeJpeg(const QByteArray& bytes, const TJpegRequest& request,
                        TImageBufferPool& pool);

// The size of the picture as stored, from the header alone; empty when the
// header does not read.
QSize JpegStoredSize(const QByteArray& bytes);
