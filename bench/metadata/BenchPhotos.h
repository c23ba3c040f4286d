/*
 * Generates a fixed set of JPEG files once per process and hands out their paths. The first call
 * to Set constructs Photos, which writes the result of Photo for each index and then loads the
 * files in full twice. That first call is therefore slow and belongs before a timed loop; later
 * calls return the same object.
 */
#pragma once

// The generated photos of the metadata benchmarks: each with an EXIF, a GPS
// and an interoperability directory, a maker note and a thumbnail, laid out
// as cameras write them, written to a temporary directory.

#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "ImgData.h"

namespace benchphotos {

using namespace exiftest;

inline constexpr int PhotoCount = 300;

// The bytes depend on i alone, so runs are comparable. For i = 7 the TIFF is big-endian, the stamp
// is "2011:04:25 01:17:30" and the thumbnail has 14000 + 2 * 10000 = 34000 bytes. Minutes run from
// 10 to 59, which keeps the stamp at the 19 characters the benchmarks count as found.
inline std::string Photo(int i) {
  const bool bigEndian = i % 2 == 1;
  TiffBuilder t(bigEndian);
  const int exif = t.AddIfd();
  const int gps = t.AddIfd();
  const int interop = t.AddIfd();
  const int thumbnail = t.AddIfd();  // IFD1: never pointed at by IFD0's entries
  const std::string stamp = "2011:04:25 01:" + std::to_string(10 + i % 50) + ":30";
  t.Ascii(0, 0x010E, "                               ")
      .Ascii(0, kMake, "OLYMPUS OPTICAL CO.,LTD")
      .Ascii(0, kModel, "C960Z,D460Z")
      .Short(0, kOrientation, {1})
      .Rational(0, kXResolution, {{72, 1}})
      .Rational(0, 0x011B, {{72, 1}})
      .Short(0, kResolutionUnit, {2})
      .Ascii(0, 0x0131, "v874u-74")
      .Ascii(0, kDateTime, stamp)
      .Short(0, 0x0213, {2})
      .Pointer(0, kExifOffset, exif)
      .Pointer(0, kGpsInfo, gps);

  // Olympus maker note: signature, then a directory at maker-note byte 8.
  const ByteWriter w(bigEndian);
  // The explicit length keeps the embedded NULs, and the count of 6 must equal the number of tags
  // in the loop below.
  std::string note = std::string("OLYMP\0\x01\0", 8) + w.Word(6);
  for (std::uint16_t tag : {0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0207})
    note += w.Word(tag) + w.Word(kShort) + w.Long(1) + w.Word(std::uint16_t(tag & 3)) + w.Word(0);
  // A zero link ends the directory, making the note 8 + 2 + 6 * 12 + 4 = 86 bytes.
  note += w.Long(0);

  t.Rational(exif, 0x829A, {{1, 60}})
      .Rational(exif, 0x829D, {{28, 10}})
      .Short(exif, 0x8822, {2})
      .Short(exif, 0x8827, {100})
      .Undefined(exif, kExifVersion, "0220")
      .Ascii(exif, kDateTimeOriginal, stamp)
      .Ascii(exif, kDateTimeDigitized, stamp)
      .Undefined(exif, 0x9101, std::string("\x01\x02\x03\0", 4))
      .Rational(exif, 0x9201, {{7, 1}}, kSRational)
      .Rational(exif, 0x9202, {{3, 1}})
      .Rational(exif, 0x9204, {{0, 10}}, kSRational)
      .Short(exif, 0x9207, {5})
      .Short(exif, 0x9209, {25})
      .Rational(exif, kFocalLength, {{58, 10}})
      .Undefined(exif, kMakerNote, note)
      .Undefined(exif, kUserComment, std::string(8, '\0') + std::string(60, ' '))
      .Undefined(exif, 0xA000, "0100")
      .Short(exif, 0xA001, {1})
      .Short(exif, kExifImageWidth, {3264})
      .Short(exif, kExifImageLength, {2448})
      .Pointer(exif, kInteropOffset, interop)
      .Rational(exif, kFocalPlaneXResolution, {{8250, 1}})
      .Rational(exif, kFocalPlaneYResolution, {{8250, 1}})
      .Short(exif, kFocalPlaneResolutionUnit, {2})
      .Undefined(exif, 0xA300, "\x03")
      .Short(exif, 0xA402, {0})
      .Short(exif, 0xA403, {0});
  // Seconds are fractions: 281400/10000 gives 28.14, and 724/100 gives 7.24.
  t.Raw(gps, 0x0000, kByte, 4, std::string("\x02\x02\0\0", 4))
      .Ascii(gps, kGpsLatitudeRef, "N")
      .Rational(gps, kGpsLatitude, {{43, 1}, {28, 1}, {281400, 10000}})
      .Ascii(gps, 0x0003, "E")
      .Rational(gps, 0x0004, {{11, 1}, {53, 1}, {645599, 10000}})
      .Rational(gps, kGpsTimeStamp, {{14, 1}, {27, 1}, {724, 100}})
      .Ascii(gps, 0x0012, "WGS-84");
  t.Ascii(interop, 0x0001, "R98").Undefined(interop, 0x0002, "0100");
  // Thumbnails of 14 to 54 KB: EXIF segments of 20 to 60 KB, as cameras
  // write them.
  t.Short(thumbnail, 0x0103, {6})
      .Undefined(thumbnail, 0x0201, std::string(14000 + std::size_t(i % 5) * 10000, '\x5A'));

  // The filler holds no 0xFF, so no marker can appear before the closing FF D9.
  std::string scan(20000, '\x33');
  return JpegBuilder()
      .App1Exif(t.Build())
      .Segment(0xDB, std::string(130, '\x01'))
      .Segment(0xC0, std::string(15, '\x08'))
      .Segment(0xC4, std::string(416, '\x02'))
      .Segment(0xDA, std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10))
      .Bytes(scan + "\xFF\xD9")
      .Result();
}

struct Photos {
  Photos() {
    for (int i = 0; i < PhotoCount; ++i)
      Paths.push_back(Dir.Write("photo" + std::to_string(i) + ".jpg", Photo(i)));
    // This reader is local, so it warms the page cache but not the benchmarks' own readers.
    TimgData warm(255);
    for (int pass = 0; pass < 2; ++pass)
      for (const std::string& p : Paths) warm.LoadMetadata(p);
  }
  TempDir Dir;
  // Paths[i] is the file of Photo(i).
  std::vector<std::string> Paths;
};

inline const Photos& Set() {
  static const Photos photos;
  return photos;
}

}  // namespace benchphotos
