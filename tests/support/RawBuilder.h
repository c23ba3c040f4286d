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

// A CR3 preview box (PRVW or THMB): a version, the picture's size, the
// JPEG's length, then the JPEG.
inline std::string Cr3PictureBox(const char* type, const std::string& jpeg, int width = 0,
                                 int height = 0) {
  using heiftest::U32;
  const auto u16 = [](std::uint32_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
  return heiftest::Box(type, U32(0) + u16(1) + u16(width) + u16(height) + u16(1) +
                                 U32(std::uint32_t(jpeg.size())) + jpeg);
}

// A CR3 track whose one sample, of `length` bytes, lies at `offset`: the
// sample table's size (stsz) and chunk offset (co64) boxes.
inline std::string Cr3Track(std::uint64_t offset, std::uint32_t length) {
  using heiftest::Box;
  using heiftest::U32;
  const std::string stsz = Box("stsz", U32(0) + U32(length) + U32(1));
  const std::string co64 =
      Box("co64", U32(0) + U32(1) + U32(std::uint32_t(offset >> 32)) + U32(std::uint32_t(offset)));
  return Box("trak", Box("tkhd", std::string(84, '\0')) +
                         Box("mdia", Box("minf", Box("stbl", stsz + co64))));
}

// The CR3: the blocks in Canon's uuid box of the movie box and, when given,
// Canon's preview box (uuid) with a PRVW holding `preview`, and a first
// track whose sample is `full`, in the media data.
inline std::string Cr3File(const std::string& blocks, const std::string& preview = "",
                           const std::string& full = "") {
  using heiftest::Box;
  const std::string uuid("\x85\xC0\xB6\x87\x82\x0F\x11\xE0\x81\x11\xF4\xCE\x46\x2B\x6A\x48", 16);
  const std::string previewUuid("\xEA\xF4\x2B\x5E\x1C\x98\x4B\x88\xB9\xFB\xB7\xDC\x40\x6E\x4D\x16",
                                16);
  const std::string prvw = preview.empty()
                               ? std::string()
                               : Box("uuid", previewUuid + std::string(7, '\0') + '\1' +
                                                 Cr3PictureBox("PRVW", preview, 1620, 1080));
  const std::string ftyp = Box("ftyp", "crx " + heiftest::U32(1) + "crx " + "isom");
  const auto moov = [&](std::uint64_t fullAt) {
    const std::string track =
        full.empty() ? std::string() : Cr3Track(fullAt, std::uint32_t(full.size()));
    return Box("moov", Box("uuid", uuid + blocks) + Box("mvhd", std::string(100, '\0')) + track);
  };
  const std::uint64_t fullAt = ftyp.size() + moov(0).size() + prvw.size() + 8;
  return ftyp + moov(fullAt) + prvw + Box("mdat", full + std::string(64, '\x55'));
}

// Canon's maker note as a CR3 keeps it (CMT3): a TIFF file of the note's
// directory.
inline std::string Cr3MakerNote(bool bigEndian = false) {
  TiffBuilder note(bigEndian);
  note.Ascii(0, 0x0006, "Canon EOS R6 JPEG")
      .Ascii(0, 0x0007, "Firmware Version 1.8.1")
      .Long(0, 0x0008, {1234567});
  return heiftest::Box("CMT3", note.Build());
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

// An MRW's TIFF block with previews: IFD0's orientation and thumbnail
// (JPEGInterchangeFormat), and a Minolta maker note locating the preview
// (0x0088, 0x0089) from the TIFF header; big-endian, as Minolta writes it.
inline std::string MrwTiff(const std::string& thumb, const std::string& preview,
                           std::uint16_t orientation) {
  const auto build = [&](std::uint32_t thumbAt, std::uint32_t previewAt) {
    TiffBuilder t(true);
    const int exif = t.AddIfd();
    t.Ascii(0, kMake, "Minolta Co., Ltd.")
        .Ascii(0, kModel, "DiMAGE A2")
        .Short(0, kOrientation, {orientation})
        .Field(0, 0x0201, kLong, 1, thumbAt)
        .Long(0, 0x0202, {std::uint32_t(thumb.size())})
        .Pointer(0, kExifOffset, exif)
        .Undefined(0, 0xC6FE, thumb)
        .Undefined(0, 0xC6FF, preview);
    const exifwriter::ByteWriter& w = t.W;
    const std::string note = w.Word(2) + w.Word(0x0088) + w.Word(kLong) + w.Long(1) +
                             w.Long(previewAt) + w.Word(0x0089) + w.Word(kLong) + w.Long(1) +
                             w.Long(std::uint32_t(preview.size())) + w.Long(0);
    t.Ascii(exif, kDateTimeOriginal, RawShot).Undefined(exif, kMakerNote, note);
    return t;
  };
  const TiffBuilder first = build(0, 0);
  return build(first.ValueOffset(0, 6), first.ValueOffset(0, 7)).Build();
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
// model and a sub-heap (0x300A) with the time stamp record 0x180E; with a
// JPEG, that record (0x2007) in the root heap and the image record (0x1810,
// its rotation in degrees) in the sub-heap.
inline std::string CrwFile(std::uint32_t seconds, std::int32_t zone, std::uint32_t zoneInfo,
                           const std::string& jpeg = "", std::int32_t rotation = 0) {
  const std::string stamp = Le32(seconds) + Le32(std::uint32_t(zone)) + Le32(zoneInfo);
  std::vector<std::pair<std::uint16_t, std::string>> properties{{0x180E, stamp}};
  if (!jpeg.empty())
    properties.push_back({0x1810, Le32(3072) + Le32(2048) + Le32(0x3F800000u) +
                                      Le32(std::uint32_t(rotation)) + Le32(12) + Le32(36) +
                                      Le32(0)});
  const std::string props = CiffHeap(properties);
  std::vector<std::pair<std::uint16_t, std::string>> records{
      {0x300A, props}, {0x080A, std::string("Canon\0Canon EOS 300D DIGITAL\0", 29)}};
  if (!jpeg.empty()) records.push_back({0x2007, jpeg});
  return "II" + Le32(26) + "HEAPCCDR" + Le32(0x00010002) + std::string(8, '\0') + CiffHeap(records);
}

// A DNG that LibRaw decodes: the raw image of width x height 16-bit cells
// of an RGGB pattern, uncompressed, the left half lit in its red cells, the
// right half in its blue ones. Without a preview IFD0 is the raw image;
// with one, IFD0 is the preview (one JPEG strip, compression 7) and its
// SubIFD the raw image, as DNG files are laid out.
inline std::string DngFile(int width, int height, const std::string& preview = "") {
  const bool withPreview = !preview.empty();
  const auto build = [&](std::uint32_t dataAt, std::uint32_t previewAt) {
    TiffBuilder t;
    const int raw = withPreview ? t.AddIfd() : 0;
    const std::uint32_t w = std::uint32_t(width), h = std::uint32_t(height);
    t.Long(raw, 0x00FE, {0}).Long(raw, kImageWidth, {w}).Long(raw, kImageLength, {h});
    t.Short(raw, 0x0102, {16}).Short(raw, 0x0103, {1}).Short(raw, 0x0106, {32803});
    t.Long(raw, 0x0111, {dataAt}).Short(raw, 0x0115, {1});
    t.Long(raw, 0x0116, {h}).Long(raw, 0x0117, {w * h * 2}).Short(raw, 0x011C, {1});
    t.Short(raw, 0x828D, {2, 2}).Raw(raw, 0x828E, kByte, 4, std::string("\0\1\1\2", 4));
    t.Long(raw, 0xC61D, {65535});
    if (withPreview)
      t.Long(0, 0x00FE, {1})
          .Short(0, 0x0103, {7})
          .Short(0, 0x0106, {6})
          .Long(0, 0x0111, {previewAt})
          .Long(0, 0x0117, {std::uint32_t(preview.size())})
          .Pointer(0, kSubIfds, raw);
    t.Ascii(0, kMake, "Chronolux").Ascii(0, kModel, "Test Camera").Short(0, kOrientation, {1});
    t.Raw(0, 0xC612, kByte, 4, std::string("\1\4\0\0", 4)).Ascii(0, 0xC614, "Chronolux Test");
    t.Rational(0, 0xC621, {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}},
               kSRational);
    return t;
  };
  const std::size_t head = build(0, 0).Build().size();
  std::string bytes =
      build(std::uint32_t(head), std::uint32_t(head + std::size_t(width) * height * 2)).Build();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool red = y % 2 == 0 && x % 2 == 0, blue = y % 2 == 1 && x % 2 == 1;
      const bool left = x < width / 2;
      const std::uint16_t v = (left && red) || (!left && blue) ? 50000 : 3000;
      bytes += char(v & 0xFF);
      bytes += char(v >> 8);
    }
  return bytes + preview;
}

}  // namespace rawtest
