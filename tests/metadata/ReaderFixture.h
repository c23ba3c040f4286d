// A reader over fixtures built in code, for the tests of the file scan and
// of the EXIF walk: a photo as cameras write it, and a container that reads
// files or a segment handed to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "ExifBuilder.h"
#include "ImgData.h"
#include "TiffTags.h"

// A photo as cameras write it: IFD0 with make, model, date and the EXIF
// pointer (sorted by tag), and the EXIF directory with version and the
// original date.
inline exiftest::TiffBuilder CameraTiff(bool bigEndian = false) {
  exiftest::TiffBuilder t(bigEndian);
  const int exif = t.AddIfd();
  t.Ascii(0, kMake, "Canon")
      .Ascii(0, kModel, "Canon PowerShot S40")
      .Ascii(0, kDateTime, "2003:12:14 12:01:44")
      .Pointer(0, kExifOffset, exif);
  t.Undefined(exif, kExifVersion, "0220")
      .Ascii(exif, kDateTimeOriginal, "2003:12:14 11:00:00")
      .Short(exif, kExifImageWidth, {2272})
      .Short(exif, kExifImageLength, {1704});
  return t;
}

inline std::string CameraJpeg(const std::string& tiff) {
  return exiftest::JpegBuilder().App0().App1Exif(tiff).Sos().Result();
}

inline int CountNamed(const TImageInfo& info, const std::string& name) {
  int n = 0;
  for (int i = 0; i < info.EntryCount; ++i) n += info.EntryList[i].Name == name;
  return n;
}

class ReaderTest : public ::testing::Test {
 protected:
  bool Load(const std::string& name, const std::string& bytes) {
    return Data.LoadMetadata(Dir.Write(name, bytes));
  }
  // Hands a segment payload to the EXIF parser the way the JPEG scan does,
  // so that the texts the walk writes can be seen before the scan replaces
  // them.
  void ParseSegment(const std::string& payload, std::int32_t mode = 255) {
    Data.ClearResults();
    tSection& slot = Data.SectionSlots[0];
    const auto length = static_cast<std::uint16_t>(payload.size() + 2);
    slot.SegmentBytes = std::string{char(length >> 8), char(length & 0xFF)} + payload;
    slot.SegmentLength = length;
    slot.MarkerCode = 0xE1;
    Data.SlotsUsed = 1;
    Data.ExifSection = &slot;
    Data.ExifInfo = std::make_unique<TImageInfo>(&Data, mode);
    Data.Block = slot.SegmentBytes;
    Data.ParseExifSection();
  }
  TImageInfo& Info() { return *Data.ExifInfo; }

  exiftest::TempDir Dir;
  TimgData Data{255};
};
