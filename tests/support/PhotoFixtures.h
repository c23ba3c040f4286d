#pragma once

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <cstdlib>
#include <stdexcept>

#include "JpegEncoder.h"

// A baseline JPEG of `image` (greyscale when `grey`), so each test states
// its own photo.
inline QByteArray EncodeJpeg(const QImage& image, bool grey = false, int quality = 95) {
  return CompressJpeg(grey ? image.convertToFormat(QImage::Format_Grayscale8) : image, quality);
}

// A picture whose left half is red and right half blue: a swapped channel
// order or a mirrored decode shows at once.
inline QImage TwoColourPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  return image;
}

// Two colours alike but for a lossy decode's error.
inline bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
         std::abs(qBlue(a) - qBlue(b)) < 40;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write fixture " + path.toStdString());
}

// Patches the frame size in the SOF0/SOF2 segment of a JPEG, found by
// walking the marker segments: a small file that declares a huge picture.
inline QByteArray WithDeclaredSize(QByteArray jpeg, quint16 width, quint16 height) {
  qsizetype i = 2;  // after SOI
  while (i + 9 < jpeg.size() && quint8(jpeg[i]) == 0xFF) {
    const auto marker = quint8(jpeg[i + 1]);
    const int length = quint8(jpeg[i + 2]) << 8 | quint8(jpeg[i + 3]);
    if (marker == 0xC0 || marker == 0xC2) {
      jpeg[i + 5] = char(height >> 8);
      jpeg[i + 6] = char(height & 0xFF);
      jpeg[i + 7] = char(width >> 8);
      jpeg[i + 8] = char(width & 0xFF);
      return jpeg;
    }
    i += 2 + length;
  }
  throw std::runtime_error("no frame header in fixture");
}
