// The container's file scan, the EXIF directory walk, the image facts and the
// lookups by name, on fixtures built in code.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "Errors.h"
#include "ExifBuilder.h"
#include "ImgData.h"
#include "Iptc.h"
#include "Rendering.h"

using namespace exiftest;

namespace {

// A photo as cameras write it: IFD0 with make, model, date and the EXIF
// pointer (sorted by tag), and the EXIF directory with version and the
// original date.
TiffBuilder CameraTiff(bool bigEndian = false) {
  TiffBuilder t(bigEndian);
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

std::string CameraJpeg(const std::string& tiff) {
  return JpegBuilder().App0().App1Exif(tiff).Sos().Result();
}

int CountNamed(const TImageInfo& info, const std::string& name) {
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

  TempDir Dir;
  TimgData Data{255};
};

// ---------------------------------------------------------------------------
// Byte-order reader

TEST(ByteReader, ReadsBothOrdersAndRefusesEveryReadOutsideTheBlock) {
  const std::string bytes("\x12\x34\x56\x78\x9A", 5);
  tEndInd r;
  r.Block = bytes;
  EXPECT_EQ(r.ReadWordAt(1), 0x3412);
  EXPECT_EQ(r.ReadLongAt(2), static_cast<std::int32_t>(0x9A785634u));
  r.BigEndian = true;
  EXPECT_EQ(r.ReadWordAt(4), 0x789A);
  EXPECT_EQ(r.ReadLongAt(1), 0x12345678);
  EXPECT_EQ(r.ReadLongAt(2), static_cast<std::int32_t>(0x3456789Au));  // negative as int32

  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (std::int64_t p : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{5}, std::int64_t{6}, kMax,
                         kMax - 1, std::numeric_limits<std::int64_t>::min()})
    EXPECT_THROW(r.ReadWordAt(p), ReadError) << p;
  EXPECT_THROW(r.ReadLongAt(3), ReadError);
  tEndInd empty;
  EXPECT_THROW(empty.ReadWordAt(1), ReadError);
}

// The byte and slice reads the IPTC parse and the maker-note walk make:
// a byte outside the block is refused, a slice is cut at the block's end
// and is empty when it starts outside it.
TEST(ByteReader, BytesAndSlicesStayInsideTheBlock) {
  const std::string bytes("abc\x1C\x02xyz", 8);
  tEndInd r;
  r.Block = bytes;
  EXPECT_EQ(r.ReadByteAt(1), 'a');
  EXPECT_EQ(r.ReadByteAt(8), 'z');
  for (std::int64_t p : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{9},
                         std::numeric_limits<std::int64_t>::max()})
    EXPECT_THROW(r.ReadByteAt(p), ReadError) << p;

  struct Case {
    std::int64_t P, N;
    std::string_view Expected;
  };
  const Case cases[] = {
      {1, 3, "abc"},   {6, 3, "xyz"},
      {6, 100, "xyz"},  // cut at the end
      {8, 1, "z"},     {9, 1, ""},
      {0, 3, ""},  // a start outside gives nothing
      {-5, 10, ""},    {2, 0, ""},
      {2, -1, ""},     {std::numeric_limits<std::int64_t>::max(), 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(r.BytesAt(c.P, c.N), c.Expected) << c.P << " " << c.N;

  EXPECT_EQ(r.FindBytes("abc"), 1);
  EXPECT_EQ(r.FindBytes("\x1C\x02"), 4);
  EXPECT_EQ(r.FindBytes("q"), 0);
}

// ---------------------------------------------------------------------------
// The file scan: outcome table

struct ScanCase {
  const char* Label;
  const char* Name;
  std::string Bytes;
  bool Result;
  const char* Status;
  bool ExifFound;
  bool AnyFound;
};

TEST_F(ReaderTest, OutcomeOfEachKindOfFile) {
  const std::string photo = CameraJpeg(CameraTiff().Build());
  const std::string dqt = std::string(65, '\0'), sof = std::string(15, '\x08');
  const ScanCase cases[] = {
      {"jpeg with exif", "a.jpg", photo, true, "<none>", true, true},
      {"extension in capitals", "a.JPG", photo, true, "<none>", true, true},
      {"extension .jpe", "a.jpe", photo, true, "<none>", true, true},
      {"extension not routed", "a.jfif", photo, false, "Not an EXIF file", false, false},
      {"no extension", "jpeg", photo, false, "Not an EXIF file", false, false},
      {"no file at the path", "missing/a.jpg", "", false, "", false, false},
      {"no start of image", "a.jpg", "\xFF\xD9" + photo.substr(2), false, "Not an EXIF file", false,
       false},
      {"empty file", "a.jpg", "", false, "Not an EXIF file", false, false},
      {"metadata only at the fifth segment", "a.jpg",
       JpegBuilder()
           .App0()
           .Segment(0xDB, dqt)
           .Segment(0xC4, dqt)
           .Segment(0xC0, sof)
           .App1Exif(CameraTiff().Build())
           .Sos()
           .Result(),
       false, "Not an EXIF file", false, false},
      {"no metadata segment", "a.jpg", JpegBuilder().App0().Segment(0xDB, dqt).Sos().Result(),
       false, "Not an EXIF file", false, false},
      {"only a comment", "a.jpg", JpegBuilder().Com("hello").Sos().Result(), true, "<none>", false,
       true},
      {"first APP1 is not EXIF", "a.jpg",
       JpegBuilder().Segment(0xE1, "http://ns.adobe.com/xap/1.0/").Sos().Result(), true, "<none>",
       true, true},
      {"length field of 0", "a.jpg", JpegBuilder().Com("c").Segment(0xE2, 0, "").Result(), false,
       "Not an EXIF file", false, true},
      {"length field of 1", "a.jpg", JpegBuilder().Segment(0xE2, 1, "").Result(), false,
       "Not an EXIF file", false, false},
      {"tiff without byte-order mark", "a.tif", "XX*\0\x08\0\0\0", false, "Not an EXIF file", false,
       false},
      {"nef with byte-order mark only", "a.nef", std::string("II*\0\x08\0\0\0", 8), true, "<none>",
       true, true},
      {"tiff photo", "a.TIFF", CameraTiff().Build(), true, "<none>", true, true},
      // The first bytes say what the file is; the extension only routes it.
      {"jpeg saved as .nef", "a.nef", photo, true, "<none>", true, true},
      {"tiff saved as .jpg", "a.jpg", CameraTiff().Build(), true, "<none>", true, true},
      {"neither, as .nef", "a.nef", "GIF89a", false, "Not an EXIF file", false, false},
      {"IPTC after six APPn segments", "a.jpg",
       JpegBuilder()
           .App0()
           .Segment(0xE2, "ICC_PROFILE")
           .Segment(0xE3, "3")
           .Segment(0xE4, "4")
           .Segment(0xE5, "5")
           .Segment(0xE6, "6")
           .App13("Photoshop 3.0")
           .Sos()
           .Result(),
       true, "<none>", false, true},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.Label);
    bool result;
    if (std::string(c.Name).find('/') != std::string::npos) {
      result = Data.LoadMetadata((Dir.Path / c.Name).string());  // no such file
    } else {
      result = Load(c.Name, c.Bytes);
    }
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(Data.StatusText, c.Status);
    EXPECT_EQ(Data.ExifFound(), c.ExifFound);
    EXPECT_EQ(Data.AnyMetadataFound(), c.AnyFound);
    EXPECT_EQ(Data.ExifInfo != nullptr, c.ExifFound);
  }
}

TEST_F(ReaderTest, PathsThatAreNotReadableFiles) {
  // The extension is taken from the last path component only.
  std::filesystem::create_directory(Dir.Path / "dotted.jpg");
  EXPECT_FALSE(Load("dotted.jpg/photo", CameraJpeg(CameraTiff().Build())));
  EXPECT_EQ(Data.StatusText, "Not an EXIF file");

  // A directory is no file: nothing is reported.
  std::filesystem::create_directory(Dir.Path / "folder.jpg");
  EXPECT_FALSE(Data.LoadMetadata((Dir.Path / "folder.jpg").string()));
  EXPECT_EQ(Data.StatusText, "");

  // A FIFO without a writer must not hang the read: it ends at once.
  const std::string fifo = (Dir.Path / "pipe.jpg").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(Data.LoadMetadata(fifo));
  EXPECT_EQ(Data.StatusText, "Not an EXIF file");

  // A socket is there but cannot be opened: "the file cannot be opened".
  const std::string socketPath = (Dir.Path / "socket.jpg").string();
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(Load("before.jpg", CameraJpeg(CameraTiff().Build())));
  EXPECT_FALSE(Data.LoadMetadata(socketPath));
  ::close(sock);
  EXPECT_EQ(Data.StatusText, "Illegal Exif construction");
  EXPECT_FALSE(Data.AnyMetadataFound());
  EXPECT_EQ(Data.ExifInfo, nullptr);
}

TEST_F(ReaderTest, EachLoadDropsThePreviousResults) {
  ASSERT_TRUE(Load("a.jpg", CameraJpeg(CameraTiff().Build())));
  ASSERT_NE(Data.ExifInfo, nullptr);
  EXPECT_FALSE(Data.LoadMetadata((Dir.Path / "missing.jpg").string()));
  EXPECT_EQ(Data.StatusText, "");
  EXPECT_EQ(Data.ExifInfo, nullptr);
  EXPECT_FALSE(Data.AnyMetadataFound());
  EXPECT_EQ(Data.SlotsUsed, 0);
}

TEST_F(ReaderTest, WhichSegmentsAreKept) {
  // A second APP1 is dropped and its slot reused by the next segment.
  ASSERT_TRUE(Load("a.jpg", JpegBuilder()
                                .App0()
                                .App1Exif(CameraTiff().Build())
                                .Segment(0xE1, "second")
                                .Com("first comment")
                                .Com("second comment")
                                .App13("Photoshop 3.0 first")
                                .App13("Photoshop 3.0 second")
                                .Sos()
                                .Result()));
  EXPECT_EQ(Data.SlotsUsed, 7);  // APP0, APP1, COM, COM, APP13, APP13, SOS
  EXPECT_EQ(Data.SectionSlots[2].MarkerCode, 0xFE);
  EXPECT_EQ(Data.ExifSection, &Data.SectionSlots[1]);
  EXPECT_EQ(Data.CommentSection->SegmentBytes.substr(2), "second comment");
  EXPECT_EQ(Data.IptcSection->SegmentBytes.substr(2), "Photoshop 3.0 first");
  ASSERT_NE(Data.IptcInfo, nullptr);
  EXPECT_EQ(Data.IptcInfo->Container, &Data);
  EXPECT_EQ(Data.ExifInfo->DateTimeText, "2003:12:14 11:00:00");

  // A first APP1 that is not EXIF is still the EXIF section; the genuine one
  // after it is dropped.
  ASSERT_TRUE(Load(
      "b.jpg",
      JpegBuilder().Segment(0xE1, "XMP payload").App1Exif(CameraTiff().Build()).Sos().Result()));
  EXPECT_TRUE(Data.ExifFound());
  EXPECT_EQ(Data.ExifInfo->DateTimeText, "");
  EXPECT_EQ(Data.ExifInfo->EntryCount, 0);
}

// An IPTC segment may stand anywhere before the image data: after the first
// four segments, and after the twenty that are stored.
TEST_F(ReaderTest, IptcSegmentIsFoundWhereverItStandsBeforeTheImageData) {
  // "Photoshop 3.0", one 8BIM resource 0x0404 of 11 bytes: a caption
  // (dataset 2:120) of six letters, and a pad byte.
  const std::string iptc = std::string("Photoshop 3.0\0", 14) +
                           std::string("8BIM\x04\x04\0\0\0\0\0\x0B", 12) +
                           std::string("\x1C\x02\x78\0\x06", 5) + "Dunes!" + std::string(1, '\0');
  for (const int before : {6, 30}) {
    SCOPED_TRACE(before);
    JpegBuilder j;
    j.App0();
    for (int i = 1; i < before; ++i) j.Segment(0xE2, std::string(10, char('a' + i % 26)));
    j.App13(iptc).Segment(0xE2, "after").Sos();
    ASSERT_TRUE(Load("late-iptc.jpg", j.Result()));
    ASSERT_NE(Data.IptcSection, nullptr);
    EXPECT_EQ(Data.IptcSection->SegmentBytes.substr(2), iptc);
    EXPECT_EQ(Data.ExifFound(), false);
    TIPTCdata reader(&Data);
    reader.LoadFromFile((Dir.Path / "late-iptc.jpg").string());
    ASSERT_EQ(reader.EntryCount, 1);
    EXPECT_EQ(reader.GetEntry(0).DisplayText, "Dunes!");
  }
}

TEST_F(ReaderTest, ScanStopsAfterTwentySegmentsAndNeverReadsTheImageData) {
  JpegBuilder j;
  j.App1Exif(CameraTiff().Build());
  for (int i = 0; i < 24; ++i) j.Segment(0xE2, std::string(10, char('a' + i)));
  j.Sos();
  ASSERT_TRUE(Load("many.jpg", j.Result()));
  EXPECT_EQ(Data.SlotsUsed, 20);
  EXPECT_EQ(Data.SectionSlots[19].SegmentBytes.substr(2), std::string(10, 's'));

  // Fill bytes before a marker are skipped; everything after the start of
  // scan is ignored, garbage included.
  ASSERT_TRUE(Load("fill.jpg", JpegBuilder()
                                   .Bytes("\xFF\xFF\xFF")
                                   .Com("c")
                                   .Sos()
                                   .Bytes(std::string(100, '\xFF') + "\x01\x02")
                                   .Result()));
  EXPECT_EQ(Data.SlotsUsed, 2);
  EXPECT_EQ(Data.SectionSlots[0].MarkerCode, 0xFE);
  EXPECT_EQ(Data.SectionSlots[1].MarkerCode, 0xDA);
}

TEST_F(ReaderTest, TruncatedFilesKeepDeclaredLengthsWithZerosBeyondTheEnd) {
  const std::string whole = CameraJpeg(CameraTiff(true).Build());
  // Every prefix of the file: no crash and no read outside what was stored
  // (AddressSanitizer watches); each stored segment has its declared length
  // and holds the file's bytes, then zeros, never a previous file's bytes.
  for (std::size_t n = whole.size() + 1; n-- > 0;) {
    const std::string cut = whole.substr(0, n);
    Load("cut.jpg", cut);
    std::size_t at = 4;  // after SOI and the first marker
    for (int s = 0; s < Data.SlotsUsed; ++s) {
      const tSection& slot = Data.SectionSlots[s];
      ASSERT_EQ(int(slot.SegmentBytes.size()), slot.SegmentLength);
      std::string expected = cut.substr(std::min(at, cut.size()), slot.SegmentBytes.size());
      expected.resize(slot.SegmentBytes.size(), '\0');
      EXPECT_EQ(slot.SegmentBytes, expected) << "prefix " << n << ", slot " << s;
      at += slot.SegmentBytes.size() + 2;
    }
  }
  // Cut inside IFD0's entries: the missing entries read as zeros, which
  // have no bytes and are skipped; what was held is read.
  TiffBuilder inlineValues;
  inlineValues.Ascii(0, kMake, "Cas").Ascii(0, kModel, "QV").Ascii(0, kDateTime, "x");
  const std::string tiff = inlineValues.Build();
  const std::size_t ifd0 = 2 + 18 + 4 + 6 + 8;  // file offset of IFD0
  ASSERT_TRUE(Load("a.jpg", CameraJpeg(tiff).substr(0, ifd0 + 2 + 12)));
  EXPECT_EQ(Data.ExifSection->SegmentLength, int(tiff.size() + 8));
  EXPECT_EQ(Data.ExifInfo->CameraMake, "Cas");
  EXPECT_EQ(Data.ExifInfo->CameraModel, "");
  EXPECT_EQ(Data.ExifInfo->EntryCount, 1);

  // A first directory whose count passes the size test but runs past the
  // segment: the read fails, what was found before the failure stays.
  TiffBuilder t;
  t.Ascii(0, kMake, "Nikon");
  t.CountOverride(0, static_cast<std::uint16_t>((t.Build().size() + 9) / 12));
  ASSERT_FALSE(Load("b.jpg", CameraJpeg(t.Build())));
  EXPECT_EQ(Data.StatusText, "Not an EXIF file");
  EXPECT_TRUE(Data.ExifFound());
  EXPECT_EQ(Data.ExifInfo->CameraMake, "Nikon");
}

// ---------------------------------------------------------------------------
// TIFF-structured files

TEST_F(ReaderTest, TiffFilesAreWalkedFromTheHeadersOffsetInTheirByteOrder) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    TiffBuilder t = CameraTiff(bigEndian);
    ASSERT_TRUE(Load("a.nef", t.Build()));
    EXPECT_EQ(Data.StatusText, "<none>");
    EXPECT_TRUE(Data.ExifInfo->FromTiff);
    EXPECT_FALSE(Data.FromTiff);
    EXPECT_EQ(Data.ExifInfo->BigEndian, bigEndian);
    EXPECT_EQ(Data.ExifInfo->CameraModel, "Canon PowerShot S40");
    EXPECT_EQ(Data.ExifInfo->DateTimeText, "2003:12:14 11:00:00");
    EXPECT_EQ(Data.ExifInfo->PixelWidth, 2272);
    // Position of a value in the buffer is its file offset minus 7.
    const TTagEntry make = Data.ExifInfo->EntryByName("Make");
    EXPECT_EQ(make.RawOffset, std::int32_t(t.ValueOffset(0, 0)) - 7);
  }
  // A file shorter than its first directory: the window reads as zeros
  // beyond the end, so the read still succeeds with what was there.
  TiffBuilder t;
  t.Ascii(0, kMake, "Nikon").CountOverride(0, 40);
  EXPECT_TRUE(Load("short.tif", t.Build()));
  EXPECT_EQ(Data.ExifInfo->CameraMake, "Nikon");
  EXPECT_EQ(Data.SectionSlots[0].SegmentBytes.size(), 256000u);
  EXPECT_TRUE(Load("header-only.nef", std::string("MM\0*\0\0\0\x08", 8)));
  // A first directory that the header places beyond the end of the file
  // cannot be read (it was once looked for at offset 8 whatever the header
  // said).
  TiffBuilder far = CameraTiff();
  far.HeaderOffset(0x12345678);
  EXPECT_FALSE(Load("far.tif", far.Build()));
  EXPECT_EQ(Data.StatusText, "Not an EXIF file");
}

// The first directory is where the header says, even far into the file (a
// TIFF written with its image data first), and directories and values
// beyond the first 256000 bytes are read where they are. A directory no walk
// reaches holds the bytes in front (as image data would).
TEST_F(ReaderTest, TiffDirectoriesAndValuesAreReadWhereverTheyLie) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    {
      // IFD0 at 0x15316: the unwalked directory at 8 takes 2 + 12 + 4 bytes
      // and its value the rest.
      TiffBuilder t(bigEndian);
      t.Undefined(0, 0xC000, std::string(0x15316 - 26, 'x'));
      const int ifd0 = t.AddIfd(), exif = t.AddIfd();
      t.Ascii(ifd0, kMake, "Canon")
          .Ascii(ifd0, kDateTime, "2003:12:14 12:01:44")
          .Pointer(ifd0, kExifOffset, exif);
      t.Ascii(exif, kDateTimeOriginal, "2003:12:14 11:00:00");
      ASSERT_EQ(t.IfdOffset(ifd0), 0x15316u);
      t.HeaderOffset(0x15316);
      ASSERT_TRUE(Load("late-ifd0.tif", t.Build()));
      EXPECT_EQ(Data.ExifInfo->CameraMake, "Canon");
      EXPECT_EQ(Data.ExifInfo->DateTimeText, "2003:12:14 11:00:00");
    }
    {
      // IFD0 at 8; the EXIF directory and its date after 300000 bytes.
      TiffBuilder t(bigEndian);
      const int pad = t.AddIfd(), exif = t.AddIfd();
      t.Ascii(0, kDateTime, "2001:01:01 00:00:00").Pointer(0, kExifOffset, exif);
      t.Undefined(pad, 0xC000, std::string(300000, 'x'));
      t.Ascii(exif, kDateTimeOriginal, "2009:09:09 09:09:09");
      ASSERT_GT(t.ValueOffset(exif, 0), 300000u);
      const std::string bytes = t.Build() + std::string(200000, '\x55');
      for (const char* name : {"far-exif.tif", "far-exif.nef"}) {
        ASSERT_TRUE(Load(name, bytes));
        EXPECT_EQ(Data.StatusText, "<none>");
        EXPECT_EQ(Data.ExifInfo->DateTimeText, "2009:09:09 09:09:09");
        EXPECT_EQ(Data.ExifInfo->FindEntryText("DateTimeOriginal"), "2009:09:09 09:09:09");
        // Read up to what the walk needed, not the whole file.
        EXPECT_LT(Data.SectionSlots[0].SegmentBytes.size(), bytes.size() - 8);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// EXIF header and directory walk

TEST_F(ReaderTest, HeaderChecksStopBeforeAnyWalk) {
  const std::string tiff = CameraTiff().Build();
  struct {
    std::string Payload;
    const char* Status;
  } const cases[] = {
      {std::string("Exif\x01\0", 6) + tiff, "Incorrect Exif header"},
      {std::string("Exi", 3), "Incorrect Exif header"},
      {std::string("Exif\0\0XX", 8) + tiff.substr(2), "Invalid Exif alignment marker"},
      {std::string("Exif\0\0", 6), "Invalid Exif alignment marker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Status);
    ParseSegment(c.Payload);
    EXPECT_EQ(Data.StatusText, c.Status);
    EXPECT_EQ(Info().EntryCount, 0);
    EXPECT_EQ(Info().Listing, "");
  }
  // Through the scan, a faulty header still gives a successful read.
  ASSERT_TRUE(Load("a.jpg", JpegBuilder().Segment(0xE1, "Exif\x01" + tiff).Sos().Result()));
  EXPECT_EQ(Data.StatusText, "<none>");
  // ... unless the scan itself fails afterwards: the text stays.
  ASSERT_FALSE(Load(
      "b.jpg",
      JpegBuilder().Segment(0xE1, std::string("Exif\0\0XY", 8)).Segment(0xE2, 0, "").Result()));
  EXPECT_EQ(Data.StatusText, "Invalid Exif alignment marker");
}

TEST_F(ReaderTest, ZeroDirectoryOffsetStartsAtOffsetEight) {
  TiffBuilder t = CameraTiff();
  t.HeaderOffset(0);
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(Info().CameraMake, "Canon");
}

TEST_F(ReaderTest, ListingLinesWithAndWithoutDetail) {
  TiffBuilder t;
  t.Ascii(0, kMake, "Canon").Raw(0, 0x7777, kShort, 1, "\x05\x00");
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(Info().Listing, "\r\nMake = Canon\r\nUnknown = 5");
  EXPECT_EQ(Info().EntryCount, 1);  // the unknown tag is listed, not kept

  Data.Context.ListingDetail = 1;
  ParseSegment(ExifPayload(t.Build()));
  // IFD0 at offset 8 is position 17; the value lies after the directory, at
  // offset 8 + 2 + 24 + 4 = 38, position 47.
  EXPECT_EQ(Info().Listing,
            "\r\nDirectory: Start, entries = 17, 2"
            "\r\ntag[$010F]: Make = Canon [size: 6] [start: 47]"
            "\r\ntag[$7777]: Unknown = 5 [size: 2] [start: 39]");
}

TEST_F(ReaderTest, EntriesWithoutBytesAreSkippedAltogether) {
  TiffBuilder t;
  t.Raw(0, kMake, kAscii, 0, "")           // count 0
      .Raw(0, kModel, 0, 4, "abcd")        // type 0
      .Raw(0, kDateTime, 13, 4, "abcd")    // type 13
      .Ascii(0, 0x010E, "Five\x01", true)  // count 6: five letters
      .Ascii(0, 0x0131, "Canon", false);   // count 5: no terminating zero
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(Info().Listing, "\r\nImage Description = Five.\r\nSoftware = Canon");
  EXPECT_EQ(Info().CameraMake, "");
  EXPECT_EQ(Info().EntryCount, 2);
}

TEST_F(ReaderTest, ValuesAreCutAtTheEndOfTheBlockWithoutTrustingCounts) {
  TiffBuilder t;
  t.Ascii(0, kMake, "Canon");
  const std::uint32_t end = static_cast<std::uint32_t>(t.Build().size()) + 3 * 12;
  t.Field(0, 0x010E, kAscii, 100, end - 10)                  // runs 90 bytes past the end
      .Field(0, 0x0131, kUndefined, 0xFFFFFFFF, 8)           // 4 GiB claimed
      .Field(0, 0x013B, kRational, 0x20000000, 0x7FFFFFF0);  // offset far beyond
  const std::string tiff = t.Build();
  ASSERT_EQ(tiff.size(), end);
  ParseSegment(ExifPayload(tiff));
  ASSERT_EQ(Info().EntryCount, 4);
  EXPECT_EQ(Info().EntryList[1].Size, 10);
  EXPECT_EQ(Info().EntryList[2].Size, int(tiff.size()) - 8);
  EXPECT_EQ(Info().EntryList[3].Size, 0);
}

TEST_F(ReaderTest, UserCommentDropsItsCodePrefixAndBlanks) {
  TiffBuilder t;
  t.Undefined(0, kUserComment, std::string("ASCII\0\0\0  Hello world \n\0", 25));
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(Info().FindEntryText("usercomment"), "Hello world");
}

TEST_F(ReaderTest, SubDirectoryFailuresAreAbsorbedByTheParent) {
  TiffBuilder t;
  const int exif = t.AddIfd();
  const int gps = t.AddIfd();
  t.Field(0, kSubIfds, kLong, 1, 0x00FFFFF0)  // pointer beyond the block
      .Pointer(0, kExifOffset, exif)
      .Pointer(0, kGpsInfo, gps)
      .Ascii(0, kMake, "After");
  t.CountOverride(exif, 0x2000);  // 2 + 12n exceeds the segment
  // The GPS count passes the size test but its entries run off the end.
  t.Ascii(gps, kGpsLatitudeRef, "N");
  t.CountOverride(gps, static_cast<std::uint16_t>((t.Build().size() + 9) / 12));
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(Data.StatusText, "Illegally sized directory");
  EXPECT_EQ(Info().CameraMake, "After");
  // The GPS directory's first entry was finished before its walk failed.
  EXPECT_EQ(Info().FindEntryText("GPSLatitudeRef"), "N");
}

TEST_F(ReaderTest, GpsEntriesComeFromTheGpsTableBeforeTheirPointer) {
  TiffBuilder t;
  const int gps = t.AddIfd();
  t.Pointer(0, kGpsInfo, gps);
  t.Ascii(gps, kGpsLatitudeRef, "N").Rational(gps, kGpsLatitude, {{51, 1}, {30, 1}, {12, 1}});
  ParseSegment(ExifPayload(t.Build()));
  ASSERT_EQ(Info().EntryCount, 3);
  EXPECT_EQ(Info().EntryList[0].Name, "GPSLatitudeRef");
  EXPECT_EQ(Info().EntryList[1].Name, "GPSLatitude");
  EXPECT_EQ(Info().EntryList[2].Name, "GPSInfo");
  EXPECT_EQ(Info().EntryList[1].ValueType, kRational);
  EXPECT_EQ(Info().EntryList[1].Size, 24);
}

TEST_F(ReaderTest, PointerLoopsAndSelfPointersAreNotFollowed) {
  // A -> B -> A through the interoperability pointer, and a GPS directory
  // pointing at itself (GPS pointers have no self check of their own).
  TiffBuilder t;
  const int b = t.AddIfd();
  const int gps = t.AddIfd();
  t.Ascii(0, kModel, "A").Pointer(0, kExifOffset, b).Pointer(0, kGpsInfo, gps);
  t.Ascii(b, kMake, "B").Pointer(b, kInteropOffset, 0).Pointer(b, kExifOffset, b);
  t.Ascii(gps, kGpsLatitudeRef, "S").Pointer(gps, kGpsInfo, gps);
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(CountNamed(Info(), "Model"), 1);
  EXPECT_EQ(CountNamed(Info(), "Make"), 1);
  EXPECT_EQ(CountNamed(Info(), "GPSLatitudeRef"), 1);
  EXPECT_EQ(Data.StatusText, "");
}

TEST_F(ReaderTest, NestingDepthIsCapped) {
  // A chain of 12 directories, each pointing to the next: real files nest
  // three or four deep, so the walk stops at eight.
  TiffBuilder t;
  std::vector<int> ids{0};
  for (int i = 1; i < 12; ++i) ids.push_back(t.AddIfd());
  for (int i = 0; i < 12; ++i) {
    t.Ascii(ids[i], 0x010E, "level " + std::to_string(i));
    if (i + 1 < 12) t.Pointer(ids[i], kExifOffset, ids[i + 1]);
  }
  ParseSegment(ExifPayload(t.Build()));
  std::vector<std::string> seen;
  for (int i = 0; i < Info().EntryCount; ++i)
    if (Info().EntryList[i].Name == "ImageDescription")
      seen.push_back(Info().EntryList[i].DisplayText);
  EXPECT_EQ(seen, (std::vector<std::string>{"level 0", "level 1", "level 2", "level 3", "level 4",
                                            "level 5", "level 6", "level 7"}));
}

struct ModeCase {
  std::int32_t Mode;
  bool Listing, Kept, TextFacts;
};

TEST_F(ReaderTest, ReadModeSelectsTheWork) {
  const ModeCase cases[] = {
      {255, true, true, true},  {2, true, false, true},   {4, false, true, false},
      {0, false, false, false}, {1, false, false, false},
  };
  TiffBuilder t = CameraTiff();
  t.Rational(0, kFocalLength, {{58, 10}});
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    ParseSegment(ExifPayload(t.Build()), c.Mode);
    EXPECT_EQ(!Info().Listing.empty(), c.Listing);
    EXPECT_EQ(Info().EntryCount > 0, c.Kept);
    EXPECT_EQ(Info().DateTimeText, c.TextFacts ? "2003:12:14 11:00:00" : "");
    EXPECT_EQ(Info().CameraMake, c.TextFacts ? "Canon" : "");
    // Numbers and the version are filled whatever the mode.
    EXPECT_EQ(Info().VersionText, "0220");
    EXPECT_EQ(Info().PixelHeight, 1704);
  }
  // The application's own order of calls, with its mode.
  Data.ReadMode = 2;
  ASSERT_TRUE(Load("a.jpg", CameraJpeg(CameraTiff().Build())));
  EXPECT_EQ(Data.ExifInfo->ReadMode, 2);
  EXPECT_EQ(Data.ExifInfo->EntryCount, 0);
  EXPECT_EQ(Data.ExifInfo->DateTimeText, "2003:12:14 11:00:00");
}

TEST_F(ReaderTest, AValueItsRendererCannotReadKeepsItsTextAndTheWalkGoesOn) {
  TiffBuilder t;
  t.Short(0, 0x9209, {1, 0}).Ascii(0, kMake, "After");  // Flash with two components
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(Info().FindEntryText("Flash"), "1, 0");
  EXPECT_EQ(Info().CameraMake, "After");
}

TEST_F(ReaderTest, MakerNoteBytesAndPositionAreKept) {
  TiffBuilder t;
  const int exif = t.AddIfd();
  t.Ascii(0, kMake, "NoSuchMaker").Pointer(0, kExifOffset, exif);
  t.Undefined(exif, kMakerNote, std::string("MAKER\0NOTE BYTES", 16))
      .Ascii(exif, kDateTimeOriginal, "x");
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(Info().MakerNoteBytes, std::string("MAKER\0NOTE BYTES", 16));
  EXPECT_EQ(Info().MakerNoteOffset, std::int32_t(t.ValueOffset(exif, 0)) + 9);
  EXPECT_EQ(Info().DateTimeText, "x");  // the walk went on after the maker note
  EXPECT_EQ(Info().Block.data(), Data.Block.data());
}

// ---------------------------------------------------------------------------
// Entry list

TEST(EntryList, GrowsBy25KeepingASpareSlotAndDropsTagZero) {
  TImageInfo info(nullptr, 255);
  TTagEntry e;
  e.Name = "X";
  EXPECT_EQ(info.AppendEntry(e), -1);  // tag 0: not kept
  EXPECT_EQ(info.EntryCount, 0);
  e.Tag = 1;
  for (int i = 0; i < 24; ++i) EXPECT_EQ(info.AppendEntry(e), i);
  EXPECT_EQ(info.EntryCapacity, 25);
  EXPECT_EQ(info.AppendEntry(e), 24);
  EXPECT_EQ(info.EntryCapacity, 50);
  EXPECT_EQ(int(info.EntryList.size()), info.EntryCapacity);
}

TEST(EntryList, LookupsByNameIgnoreAsciiCaseAndFindTheFirst) {
  TImageInfo info(nullptr, 255);
  const ByteWriter le(false);
  auto add = [&](const char* name, std::uint16_t type, std::string raw, const char* text) {
    TTagEntry e;
    e.Tag = 7;
    e.Name = name;
    e.ValueType = type;
    e.RawValue = std::move(raw);
    e.DisplayText = text;
    info.AppendEntry(e);
  };
  add("DateTimeOriginal", kAscii, "", "first");
  add("DATETIMEORIGINAL", kAscii, "", "second");
  add("Half", kRational, le.Long(5) + le.Long(2), "");
  add("OneAndAHalf", kRational, le.Long(3) + le.Long(2), "");
  add("Short", kShort, le.Word(640), "");
  add("Caf\xC9", kAscii, "", "latin");

  EXPECT_EQ(info.FindEntryIndex("datetimeoriginal"), 0);
  EXPECT_EQ(info.FindEntryText("dAtEtImEoRiGiNaL"), "first");
  EXPECT_EQ(info.FindEntryIndex("DateTimeOriginal "), -1);
  EXPECT_EQ(info.FindEntryIndex("caf\xC9"), 5);
  EXPECT_EQ(info.FindEntryIndex("CAF\xE9"), -1);  // only ASCII letters fold
  EXPECT_EQ(info.FindEntryText("nothing"), "");

  EXPECT_EQ(info.EntryByName("nothing").Tag, 0);
  EXPECT_EQ(info.NumberByName("nothing"), 0);
  EXPECT_DOUBLE_EQ(info.NumberByName("half"), 2.5);
  EXPECT_EQ(info.IntegerByName("half"), 2);  // halves to even
  EXPECT_EQ(info.IntegerByName("oneandahalf"), 2);
  EXPECT_EQ(info.IntegerByName("short"), 640);
}

TEST(EntryList, CustomEntriesAreKeptInListModesOnly) {
  for (std::int32_t mode : {255, 4, 2, 0}) {
    TImageInfo info(nullptr, mode);
    info.AddCustomEntry("LensType", "Zoom 7-21mm", 2);
    const bool kept = mode == 255 || mode == 4;
    ASSERT_EQ(info.EntryCount, kept ? 1 : 0) << mode;
    if (!kept) continue;
    const TTagEntry e = info.EntryByName("lenstype");
    EXPECT_NE(e.Tag, 0);
    EXPECT_EQ(e.Kind, 1);
    EXPECT_EQ(e.ValueType, 2);
    EXPECT_EQ(e.Name, "LensType");
    EXPECT_EQ(e.Description, "LensType");
    EXPECT_EQ(e.DisplayText, "Zoom 7-21mm");
    EXPECT_EQ(e.RawValue, "Zoom 7-21mm");
    EXPECT_EQ(e.Size, 11);
  }
}

// ---------------------------------------------------------------------------
// Facts and date/time

struct DateCase {
  const char* Label;
  std::vector<std::pair<std::uint16_t, std::string>> Ifd0;  // ASCII values, with NUL added
  std::vector<std::pair<std::uint16_t, std::string>> Exif;
  bool PointerFirst;
  const char* Expected;
};

TEST_F(ReaderTest, DateTimePrecedenceAndContent) {
  const DateCase cases[] = {
      {"original replaces datetime",
       {{kDateTime, "2001:01:01 00:00:00"}},
       {{kDateTimeOriginal, "2002:02:02 02:02:02"}},
       false,
       "2002:02:02 02:02:02"},
      {"datetime alone", {{kDateTime, "2001:01:01 00:00:00"}}, {}, false, "2001:01:01 00:00:00"},
      {"digitized is never used", {}, {{kDateTimeDigitized, "2003:03:03 03:03:03"}}, false, ""},
      {"unsorted: the last handled wins",
       {{kDateTime, "2001:01:01 00:00:00"}},
       {{kDateTimeOriginal, "2002:02:02 02:02:02"}},
       true,
       "2001:01:01 00:00:00"},
      {"several zero bytes",
       {},
       {{kDateTimeOriginal, std::string("2002:02:02 02:02:02\0\0", 21)}},
       false,
       "2002:02:02 02:02:02."},
      {"control characters",
       {{kDateTime, "2001:01:01\t00:00:00"}},
       {},
       false,
       "2001:01:01.00:00:00"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TiffBuilder t;
    const int exif = t.AddIfd();
    if (c.PointerFirst) t.Pointer(0, kExifOffset, exif);
    for (const auto& [tag, text] : c.Ifd0) t.Ascii(0, tag, text);
    if (!c.PointerFirst) t.Pointer(0, kExifOffset, exif);
    for (const auto& [tag, text] : c.Exif) t.Ascii(exif, tag, text);
    ASSERT_TRUE(Load("a.jpg", CameraJpeg(t.Build())));
    EXPECT_EQ(Data.ExifInfo->DateTimeText, c.Expected);
  }
}

// Several cameras count an ASCII value without its terminating zero (19
// bytes for a date): only a last byte that is a zero is dropped, so the date
// keeps its seconds and the make still chooses its maker-note layout.
TEST_F(ReaderTest, AsciiWithoutTerminatingZeroKeepsItsLastByte) {
  TiffBuilder t;
  const int exif = t.AddIfd();
  t.Ascii(0, kMake, "Canon", false)
      .Ascii(0, kDateTime, "2005:08:13 09:47:23", false)
      .Pointer(0, kExifOffset, exif);
  // A Canon maker note: a plain directory of one LONG, the image number.
  // Decoded with the Canon table only when the make is "Canon".
  std::string note =
      t.W.Word(1) + t.W.Word(0x0008) + t.W.Word(kLong) + t.W.Long(1) + t.W.Long(1234567);
  t.Undefined(exif, kMakerNote, note);
  ASSERT_TRUE(Load("a.jpg", CameraJpeg(t.Build())));
  EXPECT_EQ(Data.ExifInfo->DateTimeText, "2005:08:13 09:47:23");
  EXPECT_EQ(Data.ExifInfo->CameraMake, "Canon");
  EXPECT_NE(Data.ExifInfo->MakerNoteListing.find("1234567"), std::string::npos);
  // With its zero, the same date reads the same; a value the block cuts
  // short is never shortened further.
  TiffBuilder z;
  z.Ascii(0, kDateTime, "2005:08:13 09:47:23");
  ASSERT_TRUE(Load("b.jpg", CameraJpeg(z.Build())));
  EXPECT_EQ(Data.ExifInfo->DateTimeText, "2005:08:13 09:47:23");
}

TEST_F(ReaderTest, FactsAreCutToTheirCapacityAndSizesComeFromTheLastTagHandled) {
  TiffBuilder t;
  const int exif = t.AddIfd();
  t.Long(0, kImageWidth, {4000})
      .Short(0, kImageLength, {3000})
      .Ascii(0, kMake, std::string(40, 'M'))
      .Ascii(0, kModel, std::string(45, 'x'))
      .Pointer(0, kExifOffset, exif);
  t.Undefined(exif, kExifVersion, "02300")
      .Rational(exif, kExifImageWidth, {{5, 2}})  // 2.5 rounds to 2
      .Long(exif, kExifImageLength, {1500});
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(Info().CameraMake, std::string(32, 'M'));
  EXPECT_EQ(Info().CameraModel, std::string(40, 'x'));
  EXPECT_EQ(Info().VersionText, "02300");
  EXPECT_EQ(Info().PixelWidth, 2);
  EXPECT_EQ(Info().PixelHeight, 1500);
}

// ---------------------------------------------------------------------------
// 35 mm equivalent

struct FocalCase {
  const char* Label;
  bool PlaneUnit;      // FocalPlaneResolutionUnit 2
  int ResolutionUnit;  // 0: none
  bool YResolution;
  bool Recorded;         // FocalLengthIn35mmFilm present
  const char* Expected;  // derived display text, or "" for nothing derived
};

TEST_F(ReaderTest, ThirtyFiveMillimetreEquivalentIsDerivedOnlyWhenItCanBe) {
  const FocalCase cases[] = {
      {"inch plane unit", true, 0, true, false, "19.98"},
      {"recorded by the camera", true, 0, true, true, ""},
      {"centimetre resolution unit", false, 3, true, false, "50.74"},
      {"no unit", false, 0, true, false, ""},
      {"no y resolution", true, 0, false, false, ""},
  };
  for (const FocalCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TiffBuilder t;
    const int exif = t.AddIfd();
    if (c.ResolutionUnit) t.Short(0, kResolutionUnit, {std::uint16_t(c.ResolutionUnit)});
    t.Pointer(0, kExifOffset, exif);
    t.Rational(exif, kFocalLength, {{58, 10}})
        .Short(exif, kExifImageWidth, {3264})
        .Short(exif, kExifImageLength, {2448})
        .Rational(exif, kFocalPlaneXResolution, {{8250, 1}});
    if (c.YResolution) t.Rational(exif, kFocalPlaneYResolution, {{8250, 1}});
    if (c.PlaneUnit) t.Short(exif, kFocalPlaneResolutionUnit, {2});
    if (c.Recorded) t.Short(exif, kFocalLengthIn35mmFilm, {28});
    ParseSegment(ExifPayload(t.Build()));
    const TTagEntry e = Info().EntryByName("FocalLengthIn35mmFilm");
    if (*c.Expected == '\0') {
      EXPECT_EQ(e.Tag == 0, !c.Recorded);
      EXPECT_EQ(e.ValueType, c.Recorded ? kShort : 0);
      continue;
    }
    EXPECT_EQ(e.Tag, kFocalLengthIn35mmFilm);
    EXPECT_EQ(e.DisplayText, c.Expected);
    EXPECT_EQ(e.ValueType, kSRational);
    EXPECT_EQ(e.FormatText, "%s mm");
    EXPECT_EQ(e.RawValue, "");
    EXPECT_EQ(e.Size, 0);
    EXPECT_TRUE(
        Info().Listing.ends_with("\r\nFocal Length in 35mm Film = " + std::string(c.Expected)));
  }
  Data.Context.DecimalSeparator = ",";
  TiffBuilder t;
  t.Rational(0, kFocalLength, {{58, 10}})
      .Short(0, kImageWidth, {3264})
      .Short(0, kImageLength, {2448})
      .Rational(0, kFocalPlaneXResolution, {{8250, 1}})
      .Rational(0, kFocalPlaneYResolution, {{8250, 1}})
      .Short(0, kFocalPlaneResolutionUnit, {2});
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(Info().FindEntryText("focallengthin35mmfilm"), "19,98");
}

}  // namespace
