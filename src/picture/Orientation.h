#pragma once

#include <QImage>

// The picture turned upright from how it is stored under EXIF orientation
// 1 to 8 (TIFF tag 0x0112); any other value leaves it as it is.
QImage Upright(const QImage& stored, int orientation);
