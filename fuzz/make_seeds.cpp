// Writes the fuzzers' seed files: small JPEG and TIFF-structured files and
// APP13 segments built in code, one for each road through the reader (both
// byte orders, the sub-directories, each maker's note layout, IPTC and
// comment segments). Run: fuzz_make_seeds <fuzz/seeds directory>.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ExifBuilder.h"

using namespace exiftest;

namespace {

struct TNoteEntry {
  std::uint16_t Tag;
  std::uint16_t Type;
  std::uint32_t Count;
  std::string Value;
};

// A maker note: header, a directory at header.size(), then the values.
// Out-of-line value offsets are maker-note byte numbers plus byte0Offset.
std::string Note(const ByteWriter& w, const std::string& header,
                 const std::vector<TNoteEntry>& entries, std::int64_t byte0Offset) {
  std::string dir = w.Word(std::uint16_t(entries.size()));
  std::string values;
  const std::size_t valuesAt = header.size() + 2 + 12 * entries.size() + 4;
  for (const TNoteEntry& e : entries) {
    dir += w.Word(e.Tag) + w.Word(e.Type) + w.Long(e.Count);
    if (e.Value.size() <= 4) {
      dir += e.Value + std::string(4 - e.Value.size(), '\0');
    } else {
      dir += w.Long(std::uint32_t(std::int64_t(valuesAt + values.size()) + byte0Offset));
      values += e.Value;
    }
  }
  return header + dir + w.Long(0) + values;
}

std::string Shorts(const ByteWriter& w, const std::vector<std::uint16_t>& v) {
  std::string s;
  for (auto x : v) s += w.Word(x);
  return s;
}

TNoteEntry ShortNote(const ByteWriter& w, std::uint16_t tag, const std::vector<std::uint16_t>& v) {
  return {tag, kShort, std::uint32_t(v.size()), Shorts(w, v)};
}

TNoteEntry AsciiNote(std::uint16_t tag, const std::string& text) {
  return {tag, kAscii, std::uint32_t(text.size() + 1), text + '\0'};
}

TNoteEntry RationalNote(const ByteWriter& w, std::uint16_t tag,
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
  std::string Version;  // EXIF version
  std::string Header;
  bool OffsetsFromTiff = true;  // else from maker-note byte Origin
  std::int64_t Origin = 0;
  bool LittleEndianNote = false;
  std::vector<TNoteEntry> (*Entries)(const ByteWriter&);
};

std::vector<TNoteEntry> NikonEntries(const ByteWriter& w) {
  return {{0x0001, kUndefined, 4, "0210"},
          ShortNote(w, 0x0002, {0, 200}),
          AsciiNote(0x0004, "FINE "),
          AsciiNote(0x0005, "AUTO        "),
          RationalNote(w, 0x0084, {{180, 10}, {700, 10}, {35, 10}, {45, 10}}),
          AsciiNote(0x008D, "MODE1 "),
          {0x0010, kUndefined, 8, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}};
}

std::vector<TNoteEntry> Nikon1Entries(const ByteWriter& w) {
  return {ShortNote(w, 0x0003, {2}),
          ShortNote(w, 0x0004, {1}),
          ShortNote(w, 0x0007, {3}),
          RationalNote(w, 0x0008, {{0, 100}}),
          RationalNote(w, 0x000A, {{100, 100}}),
          ShortNote(w, 0x000B, {0})};
}

std::vector<TNoteEntry> OlympusEntries(const ByteWriter& w) {
  std::string special = w.Long(0) + w.Long(1) + w.Long(0);
  return {{0x0200, kLong, 3, special}, ShortNote(w, 0x0201, {2}),
          ShortNote(w, 0x0202, {0}),   RationalNote(w, 0x0204, {{100, 100}}),
          AsciiNote(0x0207, "SX756"),  AsciiNote(0x0209, "OLYMPUS DIGITAL CAMERA"),
          ShortNote(w, 0x1004, {1}),   ShortNote(w, 0x1015, {1, 0})};
}

std::vector<TNoteEntry> Casio2Entries(const ByteWriter& w) {
  return {ShortNote(w, 0x0008, {2}),
          ShortNote(w, 0x0009, {5}),
          ShortNote(w, 0x0014, {6}),
          ShortNote(w, 0x0019, {0}),
          ShortNote(w, 0x3000, {2}),
          ShortNote(w, 0x3001, {1}),
          {0x0E00, kUndefined, 8, "PrintIM\0"},
          AsciiNote(0x3006, "Tokyo")};
}

std::vector<TNoteEntry> Casio1Entries(const ByteWriter& w) {
  return {ShortNote(w, 0x0001, {1}), ShortNote(w, 0x0002, {3}),         ShortNote(w, 0x0003, {3}),
          ShortNote(w, 0x0004, {2}), {0x000A, kLong, 1, w.Long(65537)}, ShortNote(w, 0x000B, {1})};
}

std::vector<TNoteEntry> FujifilmEntries(const ByteWriter& w) {
  return {{0x0000, kUndefined, 4, "0130"}, AsciiNote(0x1000, "NORMAL "),
          ShortNote(w, 0x1001, {3}),       ShortNote(w, 0x1002, {0}),
          ShortNote(w, 0x1010, {1}),       RationalNote(w, 0x1011, {{0, 100}}),
          ShortNote(w, 0x1031, {0}),       ShortNote(w, 0x1300, {1})};
}

std::vector<TNoteEntry> CanonEntries(const ByteWriter& w) {
  std::vector<std::uint16_t> settings(34);
  for (std::uint16_t i = 0; i < settings.size(); ++i) settings[i] = std::uint16_t(i % 7);
  settings[0] = 68;
  std::vector<std::uint16_t> shot(20);
  for (std::uint16_t i = 0; i < shot.size(); ++i) shot[i] = std::uint16_t(i * 3);
  shot[15] = 65504;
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

std::vector<TNoteEntry> SeikoEntries(const ByteWriter& w) {
  return {{0x0200, kLong, 3, w.Long(0) + w.Long(0) + w.Long(0)},
          ShortNote(w, 0x0201, {2}),
          ShortNote(w, 0x0202, {0}),
          AsciiNote(0x020A, "Seiko comment")};
}

std::vector<TNoteEntry> SanyoEntries(const ByteWriter& w) {
  return {{0x0200, kLong, 3, w.Long(0) + w.Long(1) + w.Long(0)},
          ShortNote(w, 0x0201, {1}),
          ShortNote(w, 0x0202, {0}),
          RationalNote(w, 0x0204, {{0, 100}})};
}

std::vector<TNoteEntry> MinoltaEntries(const ByteWriter& w) {
  return {{0x0000, kUndefined, 4, "MLT0"},
          {0x0E00, kUndefined, 12, "PrintIM\0\x30\x31\x30\x30"},
          ShortNote(w, 0x0001, {7})};
}

const TMaker Makers[] = {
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
TiffBuilder Photo(const TMaker& maker, bool bigEndian, std::uint32_t noteOffsetGuess) {
  TiffBuilder t(bigEndian);
  const ByteWriter& w = t.W;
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
  const std::int64_t byte0 = maker.OffsetsFromTiff ? noteOffsetGuess : -maker.Origin;
  const std::string note = Note(noteWriter, maker.Header, maker.Entries(noteWriter), byte0);
  t.Rational(exif, 0x829A, {{1, 60}})
      .Rational(exif, 0x829D, {{28, 10}})
      .Short(exif, 0x8827, {100})
      .Undefined(exif, kExifVersion, maker.Version)
      .Ascii(exif, kDateTimeOriginal, "2011:04:25 01:10:29")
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
  t.Raw(gps, 0x0000, kByte, 4, std::string("\x02\x02\0\0", 4))
      .Ascii(gps, kGpsLatitudeRef, "N")
      .Rational(gps, kGpsLatitude, {{52, 1}, {3041, 100}, {0, 1}})
      .Rational(gps, kGpsTimeStamp, {{1, 1}, {10, 1}, {29, 1}});
  t.Ascii(interop, 0x0001, "R98").Undefined(interop, 0x0002, "0100");
  (void)w;
  return t;
}

// The TIFF structure of one camera's photo with the maker note's offsets
// right: the note's place is known only after a first layout.
std::string PhotoTiff(const TMaker& maker, bool bigEndian) {
  const std::uint32_t guess = Photo(maker, bigEndian, 0).ValueOffset(1, 9);
  return Photo(maker, bigEndian, guess).Build();
}

std::string Iptc(const std::vector<std::pair<std::uint16_t, std::string>>& datasets,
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
  if (data.size() % 2) resource += '\0';
  return std::string("Photoshop 3.0\0", 14) + resource;
}

std::string IptcPayload() {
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

// An APP13 segment as the container stores it: length field, then payload.
std::string Segment(const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  return std::string{char(length >> 8), char(length & 0xFF)} + payload;
}

void Write(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds <seed directory>\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  try {
    for (const TMaker& maker : Makers) {
      for (bool bigEndian : {false, true}) {
        const std::string tiff = PhotoTiff(maker, bigEndian);
        const std::string order = bigEndian ? "mm" : "ii";
        JpegBuilder jpeg;
        jpeg.App0().App1Exif(tiff);
        if (maker.Name == "canon") jpeg.App13(IptcPayload()).Com("a comment");
        jpeg.Sos();
        Write(root / "jpeg", maker.Name + "-" + order + ".jpg", jpeg.Result());
      }
    }
    // Sub-images, a directory pointing at itself, odd values and segments.
    {
      TiffBuilder t(true);
      const int sub = t.AddIfd();
      t.Ascii(0, kMake, "Canon")
          .Pointer(0, kSubIfds, sub)
          .Pointer(0, kExifOffset, 0)
          .Raw(0, 0x9C9B, kByte, 10, std::string("T\0i\0t\0l\0e\0", 10))
          .Rational(0, 0x9201, {{0xFFFFFF00, 1}}, kSRational)
          .Raw(0, 0x829A, kDouble, 1, std::string("\x3F\xE0\0\0\0\0\0\0", 8))
          .Raw(0, 0x829D, kFloat, 1, std::string("\x40\x20\0\0", 4));
      t.Ascii(sub, kDateTimeOriginal, "2001:02:03 04:05:06").Short(sub, kImageWidth, {640});
      JpegBuilder jpeg;
      jpeg.App1Exif(t.Build()).Com("first").Com("second").App13(IptcPayload()).Sos();
      Write(root / "jpeg", "subifd-loop-mm.jpg", jpeg.Result());
    }
    {
      JpegBuilder jpeg;
      jpeg.App0().Com("only a comment").Bytes("\xFF\xFF").Sos();
      Write(root / "jpeg", "comment-only.jpg", jpeg.Result());
    }
    // TIFF-structured files: a NEF-like D-series file read without an EXIF
    // version, and one of each byte order with a maker note.
    for (const TMaker& maker : Makers) {
      if (maker.Name != "nikon3" && maker.Name != "olympus" && maker.Name != "canon") continue;
      for (bool bigEndian : {false, true}) {
        TMaker m = maker;
        if (m.Name == "nikon3") m.Version = "";
        Write(root / "tiff", maker.Name + (bigEndian ? "-mm" : "-ii") + ".tif",
              PhotoTiff(m, bigEndian));
      }
    }
    Write(root / "iptc", "photoshop.bin", Segment(IptcPayload()));
    Write(root / "iptc", "unsigned.bin",
          Segment(std::string(12, '\0') + Iptc({{25, "k"}, {80, "by"}}).substr(26)));
    Write(root / "iptc", "record8.bin",
          Segment(std::string("Photoshop 3.0\0", 14) + Iptc({{10, "ab"}, {20, "x"}}, 8)));
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
