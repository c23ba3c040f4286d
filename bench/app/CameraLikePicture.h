#pragma once

// A picture that compresses like a camera's photo: gradients and noise. At
// 6000 x 4000 and quality 90 it makes a JPEG of about 9.6 MB.

#include <QImage>
#include <cstddef>
#include <random>

inline QImage CameraLikePicture(int width, int height) {
  std::mt19937 random(7);
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    unsigned char* row = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const int noise = int(random() % 24);
      row[std::size_t(x) * 3 + 0] = static_cast<unsigned char>((x * 255 / width + noise) & 0xFF);
      row[std::size_t(x) * 3 + 1] = static_cast<unsigned char>((y * 255 / height + noise) & 0xFF);
      row[std::size_t(x) * 3 + 2] = static_cast<unsigned char>(((x ^ y) >> 4) + noise);
    }
  }
  return image;
}
