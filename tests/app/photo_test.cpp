/*
 * Checks that a photo is drawn whole from the top left corner in its own shape, and fitted again
 * when the area is resized.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

#include "PhotoArea.h"
#include "QtPrinters.h"

namespace {

TEST(PhotoArea, DrawsTopLeftAndRefitsOnResize) {
  TPhotoArea area;
  area.resize(567, 462);
  QPalette pal = area.palette();
  pal.setColor(QPalette::Window, Qt::white);
  area.setPalette(pal);
  area.setAutoFillBackground(true);
  QImage photo(4000, 3000, QImage::Format_RGB32);
  photo.fill(qRgb(0, 128, 0));
  area.SetPicture(photo);
  // The width limits: 567 * 3000 / 4000 = 425.25, so 425 rows, the last being 424.
  EXPECT_EQ(area.DrawRect(), QRect(0, 0, 567, 425));

  QImage shot = area.grab().toImage();
  EXPECT_EQ(shot.pixel(2, 2), qRgb(0, 128, 0));
  EXPECT_EQ(shot.pixel(566, 424), qRgb(0, 128, 0));
  EXPECT_EQ(shot.pixel(10, 440), qRgb(255, 255, 255));

  // The picture is not set again; 300 * 3 / 4 gives 225 rows.
  area.resize(300, 462);
  EXPECT_EQ(area.DrawRect(), QRect(0, 0, 300, 225));
  shot = area.grab().toImage();
  EXPECT_EQ(shot.pixel(299, 224), qRgb(0, 128, 0));
  EXPECT_EQ(shot.pixel(150, 300), qRgb(255, 255, 255));
}

}  // namespace
