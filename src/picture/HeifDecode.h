#pragma once

#include <QByteArray>
#include <QImage>

// The primary picture of a HEIF file with libheif, turned as the file says
// (its own rotation and mirror boxes), in QImage::Format_RGB32. The sizes
// the file declares are refused (TooLarge) above MaxPicturePixels before
// any pixel is decoded. Throws TPictureError (Undecodable) with libheif's
// number and words.
QImage DecodeHeif(const QByteArray& bytes);
