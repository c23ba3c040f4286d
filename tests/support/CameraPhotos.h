/*
 * Turns a row of the Makers table into the bytes of an EXIF structure. PhotoTiff lays the photo
 * out twice through Photo, which asks the row for its note entries, has Note pack them into a
 * maker note, and places that note among the EXIF entries. The first pass only finds where the
 * note lands; the second writes offsets that count from there. Iptc and IptcPayload stand apart
 * from this path and build an APP13 payload. Nothing is kept between calls, so the same arguments
 * give the same bytes.
 */
#pragma once

// Camera photos built in code: for each of the eight makers the reader knows
// (with Nikon's and Casio's several note layouts), an EXIF structure as that
// camera writes it: IFD0 with make, model and date, an EXIF directory with
// the shot's facts and the maker note, a GPS and an interoperability
// directory. Also an APP13 payload with IPTC datasets. Used by the fuzz
// seeds, the damaged-folder test and the peer benchmark.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ExifBuilder.h"

namespace exiftest {

// One directory entry before layout. Count is in units of Type, not bytes: two shorts give Count 2
// and a 4-byte Value. Value must already be in the note's byte order, because Note copies it as it
// stands.
struct TNoteEntry {
  std::uint16_t Tag;
  std::uint16_t Type;
  std::uint32_t Count;
  std::string Value;
};

// A maker note: header, a directory at header.size(), then the values.
// Out-of-line value offsets are maker-note byte numbers plus byte0Offset.
inline std::string Note(const ByteWriter& w, const std::string& header,
                        const std::vector<TNoteEntry>& entries, std::int64_t byte0Offset) {
  std::string dir = w.Word(std::uint16_t(entries.size()));
  std::string values;
  // The directory takes 2 bytes for the entry count, 12 for each entry and 4 for the closing link.
  // With an 18-byte header and 7 entries the values start at 18 + 2 + 84 + 4 = 108.
  const std::size_t valuesAt = header.size() + 2 + 12 * entries.size() + 4;
  for (const TNoteEntry& e : entries) {
    dir += w.Word(e.Tag) + w.Word(e.Type) + w.Long(e.Count);
    // A value of up to 4 bytes sits in the entry itself, at the left of the field in either byte
    // order, with zeros after it. From 5 bytes on, the field holds an offset instead.
    if (e.Value.size() <= 4) {
      dir += e.Value + std::string(4 - e.Value.size(), '\0');
    } else {
      // The offset is taken before the value is appended, so it points at the value's first byte.
      // Values follow one another without padding.
      dir += w.Long(std::uint32_t(std::int64_t(valuesAt + values.size()) + byte0Offset));
      values += e.Value;
    }
  }
  // The zero link says that no further directory follows. Its 4 bytes are counted in valuesAt, so
  // dropping it would shift every out-of-line value.
  return header + dir + w.Long(0) + values;
}

inline std::string Shorts(const ByteWriter& w, const std::vector<std::uint16_t>& v) {
  std::string s;
  for (auto x : v) s += w.Word(x);
  return s;
}

// Up to two shorts stay inside the entry; three or more take at least 6 bytes and move out of
// line.
inline TNoteEntry ShortNote(const ByteWriter& w, std::uint16_t tag,
                            const std::vector<std::uint16_t>& v) {
  return {tag, kShort, std::uint32_t(v.size()), Shorts(w, v)};
}

// The closing NUL belongs to the value and is counted: "FINE " has Count 6 and so goes out of
// line.
inline TNoteEntry AsciiNote(std::uint16_t tag, const std::string& text) {
  return {tag, kAscii, std::uint32_t(text.size() + 1), text + '\0'};
}

// Each pair is 8 bytes, numerator first, so even a single rational is stored out of line.
inline TNoteEntry RationalNote(const ByteWriter& w, std::uint16_t tag,
                               const std::vector<std::pair<std::uint32_t, std::uint32_t>>& v) {
  std::string s;
  for (auto [n, d] : v) s += w.Long(n) + w.Long(d);
  return {tag, kRational, std::uint32_t(v.size()), s};
}

// One camera's maker note and the facts that select its layout.
struct TMaker {
  std::string Name;  // file name stem
  std::string Make;
  std::string Model;
  // Written as it stands, without a closing NUL, so it has to be the four version digits.
  std::string Version;  // EXIF version
  std::string Header;
  bool OffsetsFromTiff = true;  // else from maker-note byte Origin
  // Read only when OffsetsFromTiff is false. Photo negates it, so that a value at note byte 108
  // with Origin 10 is stored as offset 98.
  std::int64_t Origin = 0;
  bool LittleEndianNote = false;
  std::vector<TNoteEntry> (*Entries)(const ByteWriter&);
};

// Serves two layouts. Behind the 18-byte header the first out-of-line value, "FINE ", is at note
// byte 108; without a header it is at byte 90.
inline std::vector<TNoteEntry> NikonEntries(const ByteWriter& w) {
  return {{0x0001, kUndefined, 4, "0210"},
          ShortNote(w, 0x0002, {0, 200}),
          AsciiNote(0x0004, "FINE "),
          AsciiNote(0x0005, "AUTO        "),
          RationalNote(w, 0x0084, {{180, 10}, {700, 10}, {35, 10}, {45, 10}}),
          AsciiNote(0x008D, "MODE1 "),
          {0x0010, kUndefined, 8, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}};
}

inline std::vector<TNoteEntry> Nikon1Entries(const ByteWriter& w) {
  return {ShortNote(w, 0x0003, {2}),
          ShortNote(w, 0x0004, {1}),
          ShortNote(w, 0x0007, {3}),
          RationalNote(w, 0x0008, {{0, 100}}),
          RationalNote(w, 0x000A, {{100, 100}}),
          ShortNote(w, 0x000B, {0})};
}

inline std::vector<TNoteEntry> OlympusEntries(const ByteWriter& w) {
  std::string special = w.Long(0) + w.Long(1) + w.Long(0);
  return {{0x0200, kLong, 3, special}, ShortNote(w, 0x0201, {2}),
          ShortNote(w, 0x0202, {0}),   RationalNote(w, 0x0204, {{100, 100}}),
          AsciiNote(0x0207, "SX756"),  AsciiNote(0x0209, "OLYMPUS DIGITAL CAMERA"),
          ShortNote(w, 0x1004, {1}),   ShortNote(w, 0x1015, {1, 0})};
}

inline std::vector<TNoteEntry> Casio2Entries(const ByteWriter& w) {
  return {ShortNote(w, 0x0008, {2}),
          ShortNote(w, 0x0009, {5}),
          ShortNote(w, 0x0014, {6}),
          ShortNote(w, 0x0019, {0}),
          ShortNote(w, 0x3000, {2}),
          ShortNote(w, 0x3001, {1}),
          {0x0E00, kUndefined, 8, "PrintIM\0"},
          AsciiNote(0x3006, "Tokyo")};
}

// Every value here fits in 4 bytes, so the note holds no offsets and comes out the same wherever
// it is placed. 65537 needs more than 16 bits, so reading it as a short would lose part of it.
inline std::vector<TNoteEntry> Casio1Entries(const ByteWriter& w) {
  return {ShortNote(w, 0x0001, {1}), ShortNote(w, 0x0002, {3}),         ShortNote(w, 0x0003, {3}),
          ShortNote(w, 0x0004, {2}), {0x000A, kLong, 1, w.Long(65537)}, ShortNote(w, 0x000B, {1})};
}

// Traced with its 12-byte header and 8 entries: values start at 12 + 2 + 96 + 4 = 114, "NORMAL "
// takes 8 bytes with its NUL, and the rational follows at 122.
inline std::vector<TNoteEntry> FujifilmEntries(const ByteWriter& w) {
  return {{0x0000, kUndefined, 4, "0130"}, AsciiNote(0x1000, "NORMAL "),
          ShortNote(w, 0x1001, {3}),       ShortNote(w, 0x1002, {0}),
          ShortNote(w, 0x1010, {1}),       RationalNote(w, 0x1011, {{0, 100}}),
          ShortNote(w, 0x1031, {0}),       ShortNote(w, 0x1300, {1})};
}

inline std::vector<TNoteEntry> CanonEntries(const ByteWriter& w) {
  std::vector<std::uint16_t> settings(34);
  for (std::uint16_t i = 0; i < settings.size(); ++i) settings[i] = std::uint16_t(i % 7);
  // The first element is the array's own size in bytes, 34 shorts of 2, so it must change with the
  // length above.
  settings[0] = 68;
  std::vector<std::uint16_t> shot(20);
  for (std::uint16_t i = 0; i < shot.size(); ++i) shot[i] = std::uint16_t(i * 3);
  // As a signed 16-bit number this is -32, a case for readers that must treat the element as
  // signed.
  shot[15] = 65504;
  // Again the size in bytes: this element and the 15 added below make 16 shorts. Each of those has
  // its number in the high byte and a value in the low one; f = 5 gives 5 * 256 + 2 = 1282.
  std::vector<std::uint16_t> custom = {32};
  for (std::uint16_t f = 1; f <= 15; ++f) custom.push_back(std::uint16_t(f * 256 + f % 3));
  return {ShortNote(w, 0x0001, settings),
          ShortNote(w, 0x0004, shot),
          AsciiNote(0x0006, "IMG:PowerShot S40 JPEG"),
          AsciiNote(0x0007, "Firmware Version 1.10"),
          {0x0008, kLong, 1, w.Long(1000123)},
          AsciiNote(0x0009, "Owner"),
          {0x000C, kLong, 1, w.Long(560123456)},
          ShortNote(w, 0x000F, custom)};
}

// The three longs fill 12 bytes from note byte 8 + 2 + 48 + 4 = 62, which puts the text at 74.
inline std::vector<TNoteEntry> SeikoEntries(const ByteWriter& w) {
  return {{0x0200, kLong, 3, w.Long(0) + w.Long(0) + w.Long(0)},
          ShortNote(w, 0x0201, {2}),
          ShortNote(w, 0x0202, {0}),
          AsciiNote(0x020A, "Seiko comment")};
}

inline std::vector<TNoteEntry> SanyoEntries(const ByteWriter& w) {
  return {{0x0200, kLong, 3, w.Long(0) + w.Long(1) + w.Long(0)},
          ShortNote(w, 0x0201, {1}),
          ShortNote(w, 0x0202, {0}),
          RationalNote(w, 0x0204, {{0, 100}})};
}

inline std::vector<TNoteEntry> MinoltaEntries(const ByteWriter& w) {
  return {{0x0000, kUndefined, 4, "MLT0"},
          {0x0E00, kUndefined, 12, "PrintIM\0\x30\x31\x30\x30"},
          ShortNote(w, 0x0001, {7})};
}

// Headers with zero bytes are given with their length, since a plain literal would end at the
// first zero. Entries is a function because the byte order is known only once Photo has chosen the
// writer.
inline const TMaker Makers[] = {
    {"nikon3", "NIKON CORPORATION", "NIKON D70", "0221",
     std::string("Nikon\0\x02\x10\0\0II*\0\x08\0\0\0", 18), false, 10, false, NikonEntries},
    {"nikon1", "NIKON", "E950", "0210", std::string("Nikon\0\x01\0", 8), true, 0, false,
     Nikon1Entries},
    {"nikonplain", "NIKON", "E990", "0210", "", true, 0, false, NikonEntries},
    {"olympus", "OLYMPUS OPTICAL CO.,LTD", "C960Z,D460Z", "0210", std::string("OLYMP\0\x01\0", 8),
     true, 0, false, OlympusEntries},
    {"casio2", "CASIO COMPUTER CO.,LTD.", "EX-Z750", "0221", std::string("QVC\0\0\0", 6), true, 0,
     false, Casio2Entries},
    {"casio1", "CASIO", "QV-3000EX", "0210", "", true, 0, false, Casio1Entries},
    {"fujifilm", "FUJIFILM", "FinePix S602", "0220", std::string("FUJIFILM\x0C\0\0\0", 12), false,
     0, true, FujifilmEntries},
    {"canon", "Canon", "Canon PowerShot S40", "0220", "", true, 0, false, CanonEntries},
    {"seiko", "SEIKO EPSON CORP.", "PhotoPC 3000Z", "0210", std::string("EPSON\0\x01\0", 8), true,
     0, false, SeikoEntries},
    {"sanyo", "SANYO Electric Co.,Ltd.", "SR6", "0210", std::string("SANYO\0\x01\0", 8), true, 0,
     false, SanyoEntries},
    {"minolta", "Minolta Co., Ltd.", "DiMAGE 7", "0220", "", true, 0, false, MinoltaEntries},
};

// IFD0 with make, model and date, an EXIF directory with the shot's facts
// and the maker note, a GPS and an interoperability directory.
inline TiffBuilder Photo(const TMaker& maker, bool bigEndian, const std::string& shot,
                         std::uint32_t noteOffsetGuess) {
  TiffBuilder t(bigEndian);
  const int exif = t.AddIfd();
  const int gps = t.AddIfd();
  const int interop = t.AddIfd();
  t.Ascii(0, kMake, maker.Make)
      .Ascii(0, kModel, maker.Model)
      .Short(0, kOrientation, {1})
      .Rational(0, kXResolution, {{72, 1}})
      .Short(0, kResolutionUnit, {2})
      .Ascii(0, kDateTime, "2011:04:25 01:10:30")
      .Pointer(0, kExifOffset, exif)
      .Pointer(0, kGpsInfo, gps);
  // The note's own offset, for offsets that count from the TIFF header; a
  // little-endian note in a big-endian file is written in its own order.
  const ByteWriter noteWriter(maker.LittleEndianNote ? false : bigEndian);
  // Moves note byte numbers to the base the camera counts from. If the note lies at byte 400 of
  // the TIFF structure, its byte 90 is stored as 490; with offsets from Origin the guess plays no
  // part.
  const std::int64_t byte0 = maker.OffsetsFromTiff ? noteOffsetGuess : -maker.Origin;
  const std::string note = Note(noteWriter, maker.Header, maker.Entries(noteWriter), byte0);
  // The maker note is the tenth entry added here, and PhotoTiff finds it by that place. The user
  // comment starts with an 8-byte character code, which its length of 19 includes.
  t.Rational(exif, 0x829A, {{1, 60}})
      .Rational(exif, 0x829D, {{28, 10}})
      .Short(exif, 0x8827, {100})
      .Undefined(exif, kExifVersion, maker.Version)
      .Ascii(exif, kDateTimeOriginal, shot)
      .Undefined(exif, 0x9101, std::string("\x01\x02\x03\0", 4))
      .Rational(exif, 0x9201, {{7, 1}}, kSRational)
      .Short(exif, 0x9209, {0x59})
      .Rational(exif, kFocalLength, {{58, 10}})
      .Undefined(exif, kMakerNote, note)
      .Undefined(exif, kUserComment, std::string("ASCII\0\0\0 a comment ", 19))
      .Short(exif, kExifImageWidth, {1600})
      .Short(exif, kExifImageLength, {1200})
      .Pointer(exif, kInteropOffset, interop)
      .Rational(exif, kFocalPlaneXResolution, {{2000, 1}})
      .Rational(exif, kFocalPlaneYResolution, {{2000, 1}})
      .Short(exif, kFocalPlaneResolutionUnit, {2});
  // The GPS time is fixed at 01:10:29 and agrees with the default shot only; another shot leaves
  // it, and the date in IFD0, unchanged.
  t.Raw(gps, 0x0000, kByte, 4, std::string("\x02\x02\0\0", 4))
      .Ascii(gps, kGpsLatitudeRef, "N")
      .Rational(gps, kGpsLatitude, {{52, 1}, {3041, 100}, {0, 1}})
      .Rational(gps, kGpsTimeStamp, {{1, 1}, {10, 1}, {29, 1}});
  t.Ascii(interop, 0x0001, "R98").Undefined(interop, 0x0002, "0100");
  return t;
}

// The TIFF structure of one camera's photo, taken at shot ("yyyy:mm:dd
// hh:nn:ss"), with the maker note's offsets right: the note's place is known
// only after a first layout.
inline std::string PhotoTiff(const TMaker& maker, bool bigEndian,
                             const std::string& shot = "2011:04:25 01:10:29") {
  // 1 is the EXIF directory and 9 the maker note's index in it, counted from 0. An entry put ahead
  // of the note in Photo means changing the 9.
  const std::uint32_t guess = Photo(maker, bigEndian, shot, 0).ValueOffset(1, 9);
  // The guess holds for this pass because it alters only the contents of 4-byte offset fields,
  // never a length, so the note lands in the same place again.
  return Photo(maker, bigEndian, shot, guess).Build();
}

// Each dataset is a marker, record, number and 2-byte length, then the value. Lengths are
// big-endian whatever the photo's byte order. Values must stay below 32768 bytes, as the top bit
// of the length marks an extended dataset; only the low byte of the number is written.
inline std::string Iptc(const std::vector<std::pair<std::uint16_t, std::string>>& datasets,
                        std::uint8_t record = 2) {
  std::string data;
  for (const auto& [number, value] : datasets) {
    data += '\x1C';
    data += char(record);
    data += char(number);
    data += char(value.size() >> 8);
    data += char(value.size() & 0xFF);
    data += value;
  }
  // Photoshop image resource 0x0404 (IPTC-NAA), length-prefixed, padded even.
  std::string resource = std::string("8BIM\x04\x04\0\0", 8);
  resource += char(data.size() >> 24);
  resource += char(data.size() >> 16);
  resource += char(data.size() >> 8);
  resource += char(data.size());
  resource += data;
  // The pad byte comes after the length was written and is not counted in it. The datasets of
  // IptcPayload add up to 109 bytes: the length says 109 and one zero follows.
  if (data.size() % 2) resource += '\0';
  return std::string("Photoshop 3.0\0", 14) + resource;
}

// Dataset 25 appears twice on purpose of the format: a repeated dataset is how IPTC holds a list,
// so both values have to survive reading, in this order.
inline std::string IptcPayload() {
  return Iptc({{0, std::string("\0\x02", 2)},
               {5, "Title"},
               {25, "alpha"},
               {25, "beta"},
               {20, "sup"},
               {55, "20110425"},
               {60, "011030+0000"},
               {90, "Berlin"},
               {120, "A caption"},
               {200, "custom"}});
}

}  // namespace exiftest
