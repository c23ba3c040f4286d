// EXIF orientation: each of the eight turns the stored picture upright, in
// every pixel layout the decoder gives.
#include "Orientation.h"

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

namespace {

TEST(Upright, EachExifOrientationComesOutUpright) {
  // Stored 3 wide, 2 high, the pixels numbered in reading order:
  //   0 1 2
  //   3 4 5
  struct TCase {
    int Orientation;
    int Width;
    std::vector<int> Upright;
  };
  const TCase cases[] = {
      {1, 3, {0, 1, 2, 3, 4, 5}},
      {2, 3, {2, 1, 0, 5, 4, 3}},
      {3, 3, {5, 4, 3, 2, 1, 0}},
      {4, 3, {3, 4, 5, 0, 1, 2}},
      {5, 2, {0, 3, 1, 4, 2, 5}},
      {6, 2, {3, 0, 4, 1, 5, 2}},
      {7, 2, {5, 2, 4, 1, 3, 0}},
      {8, 2, {2, 5, 1, 4, 0, 3}},
      // Not an orientation: left as stored.
      {0, 3, {0, 1, 2, 3, 4, 5}},
      {9, 3, {0, 1, 2, 3, 4, 5}},
  };
  for (const QImage::Format format :
       {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_Grayscale8}) {
    QImage stored(3, 2, format);
    for (int i = 0; i < 6; ++i) stored.setPixel(i % 3, i / 3, qRgb(i * 40, i * 40, i * 40));
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", orientation " << c.Orientation);
      const QImage upright = Upright(stored, c.Orientation);
      ASSERT_EQ(upright.width(), c.Width);
      ASSERT_EQ(upright.height(), 6 / c.Width);
      std::vector<int> pixels;
      for (int y = 0; y < upright.height(); ++y)
        for (int x = 0; x < upright.width(); ++x) pixels.push_back(qRed(upright.pixel(x, y)) / 40);
      EXPECT_EQ(pixels, c.Upright);
    }
  }
}

}  // namespace
