#pragma once

// Camera raw files built in code: a TIFF-structured raw (IFD0 with the
// camera and a small JPEG preview, a SubIFD for the raw image, the EXIF
// directory with the shot's time) under the header magic of each maker.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ExifBuilder.h"
#include "HeifBuilder.h"

namespace rawtest {

using exiftest::TiffBuilder;

inline constexpr const char* RawShot = "2023:09:30 14:05:06";
inline constexpr const char* RawBodyTime = "2023:09:30 14:05:07";

// Enough of a JPEG for a reader that looks for its start and end.
inline std::string TinyJpeg() {
  return std::string("\xFF\xD8\xFF\xDB\0\x03\x01\xFF\xD9", 9);
}

struct TRawLayout {
  bool BigEndian = false;
  bool SubIfd = true;       // IFD0 points at a raw-image directory
  bool SubIfdLoop = false;  // ... which points back at IFD0
  bool Zone = true;         // sub-seconds and zone beside DateTimeOriginal
};

// IFD0: make, model, orientation, DateTime, SubIFDs, the preview as
// JPEGInterchangeFormat/Length, the EXIF pointer. The preview's
// offset is known only after a first layout.
inline TiffBuilder RawTiff(const TRawLayout& layout, std::uint32_t previewOffset) {
  TiffBuilder t(layout.BigEndian);
  const int exif = t.AddIfd();
  const int sub = t.AddIfd();
  t.Ascii(0, kMake, "Canon")
      .Ascii(0, kModel, "Canon EOS R5")
      .Short(0, kOrientation, {6})
      .Ascii(0, kDateTime, RawBodyTime);
  if (layout.SubIfd) t.Pointer(0, kSubIfds, sub);
  t.Field(0, 0x0201, kLong, 1, previewOffset)
      .Long(0, 0x0202, {std::uint32_t(TinyJpeg().size())})
      .Pointer(0, kExifOffset, exif)
      .Undefined(0, 0xC6FE, TinyJpeg());  // the preview's bytes
  t.Ascii(exif, kDateTimeOriginal, RawShot);
  if (layout.Zone)
    t.Ascii(exif, kSubSecTimeOriginal, "25").Ascii(exif, kOffsetTimeOriginal, "+02:00");
  t.Short(sub, kImageWidth, {6000}).Short(sub, kImageLength, {4000}).Short(sub, 0x0103, {1});
  if (layout.SubIfdLoop) t.Pointer(sub, kSubIfds, 0);
  return t;
}

// The raw file's bytes, its first four bytes replaced by magic when given
// ("IIRO" for Olympus, "IIU\0" for Panasonic).
inline std::string RawFile(const TRawLayout& layout = {}, const std::string& magic = "") {
  const std::size_t previewIndex = layout.SubIfd ? 8 : 7;
  const std::uint32_t at = RawTiff(layout, 0).ValueOffset(0, previewIndex);
  std::string bytes = RawTiff(layout, at).Build();
  if (!magic.empty()) bytes.replace(0, magic.size(), magic);
  return bytes;
}

// A raw file with two previews: `small` as IFD0's JPEGInterchangeFormat,
// `large` as the one strip of the SubIFD, of compression subCompression.
inline std::string RawWithPreviews(const std::string& small, const std::string& large,
                                   std::uint16_t subCompression = 6, std::uint16_t orientation = 6,
                                   bool bigEndian = false) {
  const auto build = [&](std::uint32_t smallAt, std::uint32_t largeAt) {
    TiffBuilder t(bigEndian);
    const int exif = t.AddIfd();
    const int sub = t.AddIfd();
    t.Ascii(0, kMake, "NIKON CORPORATION")
        .Short(0, kOrientation, {orientation})
        .Ascii(0, kDateTime, RawBodyTime)
        .Pointer(0, kSubIfds, sub)
        .Field(0, 0x0201, kLong, 1, smallAt)
        .Long(0, 0x0202, {std::uint32_t(small.size())})
        .Pointer(0, kExifOffset, exif)
        .Undefined(0, 0xC6FE, small);
    t.Ascii(exif, kDateTimeOriginal, RawShot);
    t.Short(sub, kImageWidth, {6000})
        .Short(sub, 0x0103, {subCompression})
        .Field(sub, 0x0111, kLong, 1, largeAt)
        .Long(sub, 0x0117, {std::uint32_t(large.size())})
        .Undefined(sub, 0xC6FF, large);
    return t;
  };
  const TiffBuilder first = build(0, 0);
  return build(first.ValueOffset(0, 7), first.ValueOffset(2, 4)).Build();
}

// A CR3 as Canon lays it out: a file type box of brand "crx ", the movie
// box with Canon's uuid box holding CMT1 (IFD0 as a TIFF file), CMT2 (the
// EXIF directory as a TIFF file) and a thumbnail, then the media data.
struct TCr3Layout {
  bool BigEndianExif = false;
  bool WithExif = true;
};

inline std::string Cr3Blocks(const TCr3Layout& layout = {}) {
  using heiftest::Box;
  TiffBuilder ifd0;
  ifd0.Ascii(0, kMake, "Canon").Ascii(0, kModel, "Canon EOS R6").Ascii(0, kDateTime, RawBodyTime);
  TiffBuilder exif(layout.BigEndianExif);
  exif.Ascii(0, kDateTimeOriginal, RawShot)
      .Ascii(0, kSubSecTimeOriginal, "25")
      .Ascii(0, kOffsetTimeOriginal, "+02:00");
  std::string blocks = Box("CNCV", "CanonCR3_001/00.09.00/00.00.00") + Box("CMT1", ifd0.Build());
  if (layout.WithExif) blocks += Box("CMT2", exif.Build());
  return blocks + Box("THMB", std::string(8, '\0') + TinyJpeg());
}

inline std::string Cr3File(const std::string& blocks) {
  using heiftest::Box;
  const std::string uuid("\x85\xC0\xB6\x87\x82\x0F\x11\xE0\x81\x11\xF4\xCE\x46\x2B\x6A\x48", 16);
  return Box("ftyp", "crx " + heiftest::U32(1) + "crx " + "isom") +
         Box("moov", Box("uuid", uuid + blocks) + Box("mvhd", std::string(100, '\0'))) +
         Box("mdat", std::string(64, '\x55'));
}

// A Fujifilm RAF: its header, the JPEG offset and length at byte 84, some
// padding, the JPEG (with the EXIF segment), then raw data.
inline std::string RafFile(const std::string& jpeg, std::uint32_t pad = 16) {
  std::string head = "FUJIFILMCCD-RAW 0201FF383501";
  head += "FinePix X100";
  head.resize(84, '\0');
  const std::uint32_t at = 92 + pad;
  head += heiftest::U32(at) + heiftest::U32(std::uint32_t(jpeg.size()));
  return head + std::string(pad, '\0') + jpeg + std::string(32, '\x11');
}

// A Minolta MRW: "\0MRM" and the length of its blocks, a PRD block, the TIFF
// block "\0TTW", then image data.
inline std::string MrwFile(const std::string& tiff) {
  using heiftest::U32;
  const std::string blocks = std::string("\0PRD", 4) + U32(8) + std::string(8, '\x22') +
                             std::string("\0TTW", 4) + U32(std::uint32_t(tiff.size())) + tiff;
  return std::string("\0MRM", 4) + U32(std::uint32_t(blocks.size())) + blocks +
         std::string(32, '\x33');
}

// Little-endian numbers of a CIFF heap.
inline std::string Le16(std::uint32_t v) {
  return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}
inline std::string Le32(std::uint32_t v) {
  return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// A CIFF heap: the records' values, then the table (count, 10-byte records
// of type, length and offset from the heap's start), then the table's
// offset.
inline std::string CiffHeap(const std::vector<std::pair<std::uint16_t, std::string>>& records) {
  std::string values, table = Le16(std::uint32_t(records.size()));
  for (const auto& [type, value] : records) {
    table += Le16(type) + Le32(std::uint32_t(value.size())) + Le32(std::uint32_t(values.size()));
    values += value;
  }
  return values + table + Le32(std::uint32_t(values.size()));
}

// A Canon CRW: the header, and a root heap holding the camera's make and
// model and a sub-heap (0x300A) with the time stamp record 0x180E.
inline std::string CrwFile(std::uint32_t seconds, std::int32_t zone, std::uint32_t zoneInfo) {
  const std::string stamp = Le32(seconds) + Le32(std::uint32_t(zone)) + Le32(zoneInfo);
  const std::string props = CiffHeap({{0x180E, stamp}});
  const std::string root =
      CiffHeap({{0x300A, props}, {0x080A, std::string("Canon\0Canon EOS 300D DIGITAL\0", 29)}});
  return "II" + Le32(26) + "HEAPCCDR" + Le32(0x00010002) + std::string(8, '\0') + root;
}

}  // namespace rawtest
