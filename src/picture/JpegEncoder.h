#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

// Encodes a picture as a baseline JPEG in memory with libjpeg: greyscale
// when the picture is Format_Grayscale8, else RGB. A non-empty `exif` (the
// APP1 payload, "Exif\0\0" and the TIFF bytes) is written right after SOI in
// place of the JFIF header, as cameras write it. The web page's photos, the
// demo photos and the tests' pictures are written with it.
QByteArray CompressJpeg(const QImage& image, int quality, const std::string& exif = {});
