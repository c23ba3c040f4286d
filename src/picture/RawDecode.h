#pragma once

#include <QImage>
#include <QString>

#include "JpegDecode.h"

// A camera raw file's raw data decoded at half size by LibRaw (two by two
// sensor cells to a pixel, no demosaicing: a few times faster than a full
// decode), in 32-bit RGB, upright as the file says. For a raw file whose
// previews do not cover the area it is shown in. A null image when LibRaw
// does not know the file or `stop` ended the decode; TPictureError
// (TooLarge) for a raw image above MaxPicturePixels, refused before its data
// is unpacked. Raw data damaged or cut short still gives a picture, and
// LibRaw's words for it in `warning`.
QImage DecodeRawHalfSize(const QString& path, const TDecodeStop& stop = {},
                         QString* warning = nullptr);
