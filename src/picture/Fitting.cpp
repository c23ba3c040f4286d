/*
 * Fits the picture by its longer side first, then by the other when that overflows the area.
 */
#include "Fitting.h"

QSize FitPhoto(QSize picture, QSize area) {
  const int w = picture.width();
  const int h = picture.height();
  const int cw = area.width();
  const int ch = area.height();
  if (w <= 0 || h <= 0) return area;
  const double a = double(w) / double(h);
  // The casts truncate towards zero.
  int drawW;
  int drawH;
  if (w > h) {
    drawW = cw;
    drawH = int(cw / a);
    // 400 x 200 in 800 x 300: height 400 is too much, so 600 x 300.
    if (drawH > ch) {
      drawH = ch;
      drawW = int(a * ch);
    }
  } else {
    drawH = ch;
    drawW = int(a * ch);
    if (drawW > cw) {
      drawW = cw;
      drawH = int(cw / a);
    }
  }
  return {drawW, drawH};
}
