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
#include "ReaderFixture.h"
#include "Rendering.h"

using namespace exiftest;

namespace {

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

}  // namespace
