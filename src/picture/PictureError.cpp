#include "PictureError.h"

QString TooLargeMessage(qint64 width, qint64 height) {
  return QStringLiteral("Picture is too large to show (%1 x %2 pixels)").arg(width).arg(height);
}

QString FileTooLargeMessage(qint64 bytes) {
  return QStringLiteral("Picture file is too large to show (%1 bytes)").arg(bytes);
}

QString DamagedMessage(const QString& why) {
  return QStringLiteral("The file is damaged; what decodes is shown (%1).").arg(why);
}

void CheckPixelCount(qint64 width, qint64 height) {
  // Division, not multiplication: the product of two declared sizes is not
  // trusted before it is known to fit.
  if (width > 0 && height > MaxPicturePixels / width)
    throw TPictureError(TPictureError::TKind::TooLarge, TooLargeMessage(width, height));
}
