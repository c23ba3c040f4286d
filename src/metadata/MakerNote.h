#pragma once

#include "ImgData.h"

// Decodes one maker note; created by the directory walk at tag 0x927C and
// freed right after use.
class TmsInfo {
 public:
  TmsInfo(bool fromTiff, TImageInfo* exifInfo) : FromTiff(fromTiff), ExifInfo(exifInfo) {}
  bool DecodeMakerNote();

  bool FromTiff;
  TImageInfo* ExifInfo;  // not owned
};

// The image whose maker note is being decoded; the vendor renderers add their
// sub-field entries to it, since a renderer receives nothing but its text.
extern TImageInfo* CurrentImageInfo;
// Set by a renderer that wrote complete listing lines of its own.
extern bool RendererWroteLines;
