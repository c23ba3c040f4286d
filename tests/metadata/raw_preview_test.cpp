// The previews of camera raw files: found in each structure by offset, the
// sound ones only, and files damaged anywhere read without a crash or a
// preview that lies outside them. Also Canon's maker note in a CR3.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "HeifBuilder.h"
#include "ImgData.h"
#include "RawBuilder.h"
#include "RawPreview.h"

using namespace exiftest;
using namespace rawtest;

namespace {

// Enough of a JPEG for the frame search: its start, a frame header of this
// size and kind, the scan, its end.
std::string FrameJpeg(int width, int height, std::uint8_t marker = 0xC0) {
  const auto u16 = [](int v) { return std::string{char(v >> 8 & 0xFF), char(v & 0xFF)}; };
  const std::string frame =
      std::string("\x08", 1) + u16(height) + u16(width) + std::string("\x01\x01\x11\x00", 4);
  return JpegBuilder().Segment(marker, frame).Sos().Bytes("\xFF\xD9").Result();
}

// The previews found, as sizes smallest first, each checked to be the JPEG
// it claims to be at its offset.
std::vector<std::pair<int, int>> SizesOf(const std::string& file, int* orientation = nullptr) {
  std::vector<std::pair<int, int>> sizes;
  for (const TRawPreview& p : RawPreviews(THeifBytes(file))) {
    EXPECT_LE(p.Offset + p.Length, file.size());
    EXPECT_EQ(file.substr(p.Offset, 2), "\xFF\xD8");
    sizes.push_back({p.Width, p.Height});
    if (orientation) *orientation = p.Orientation;
  }
  return sizes;
}

using TSizes = std::vector<std::pair<int, int>>;

std::string Cr3WithPreviews() {
  const std::string blocks = Cr3Blocks() + Cr3PictureBox("THMB", FrameJpeg(160, 120), 160, 120);
  return Cr3File(blocks, FrameJpeg(1620, 1080), FrameJpeg(6000, 4000));
}

TEST(RawPreviews, EachStructureGivesItsPreviewsSmallestFirst) {
  struct Case {
    const char* Name;
    std::string File;
    TSizes Sizes;
    int Orientation;
  };
  const Case cases[] = {
      {"TIFF raw, IFD0 and SubIFD",
       RawWithPreviews(FrameJpeg(160, 120), FrameJpeg(1620, 1080)),
       {{160, 120}, {1620, 1080}},
       6},
      {"TIFF raw, big-endian, progressive",
       RawWithPreviews(FrameJpeg(160, 120), FrameJpeg(1620, 1080, 0xC2), 7, 3, true),
       {{160, 120}, {1620, 1080}},
       3},
      {"RAF", RafFile(FrameJpeg(1920, 1280)), {{1920, 1280}}, 0},
      {"CR3, PRVW, THMB and the JPEG track",
       Cr3WithPreviews(),
       {{160, 120}, {1620, 1080}, {6000, 4000}},
       0},
      // A track of raw samples (CRX, no JPEG) is not taken.
      {"CR3, raw track",
       Cr3File(Cr3Blocks(), FrameJpeg(1620, 1080), std::string(40, '\x7F')),
       {{1620, 1080}},
       0},
      {"CRW, rotated 90", CrwFile(1078060455, 0, 0, FrameJpeg(2048, 1360), 90), {{2048, 1360}}, 6},
      {"CRW, rotated 270",
       CrwFile(1078060455, 0, 0, FrameJpeg(2048, 1360), 270),
       {{2048, 1360}},
       8},
      {"MRW, thumbnail and maker note preview",
       MrwFile(MrwTiff(FrameJpeg(160, 120), FrameJpeg(640, 480), 8)),
       {{160, 120}, {640, 480}},
       8},
  };
  for (const Case& c : cases) {
    int orientation = -1;
    EXPECT_EQ(SizesOf(c.File, &orientation), c.Sizes) << c.Name;
    EXPECT_EQ(orientation, c.Orientation) << c.Name;
    const std::optional<TRawPreview> largest = LargestRawPreview(c.File);
    ASSERT_TRUE(largest) << c.Name;
    EXPECT_EQ(largest->Width, c.Sizes.back().first) << c.Name;
  }
}

TEST(RawPreviews, OnlySoundJpegsInsideTheFileAreTaken) {
  const std::string good = FrameJpeg(1620, 1080);
  struct Case {
    const char* Name;
    std::string File;
    TSizes Sizes;
  };
  std::string pastEnd = RawWithPreviews(good, good);
  pastEnd.resize(pastEnd.size() - 10);  // the SubIFD's strip is the file's last bytes
  std::string prvwPastBox = Cr3File(Cr3Blocks(), good);
  // The PRVW's JPEG length, 12 bytes into its payload.
  const std::size_t prvw = prvwPastBox.find("PRVW");
  prvwPastBox.replace(prvw + 4 + 12, 4, heiftest::U32(0x7FFFFFF0u));
  std::string uuidPastEnd = Cr3File(Cr3Blocks(), good);
  uuidPastEnd.replace(prvw - 36, 4, heiftest::U32(0x7FFFFFF0u));
  std::string crwPastHeap = CrwFile(1078060455, 0, 0, good);
  // The root heap's last record (the JPEG): its length.
  crwPastHeap.replace(crwPastHeap.size() - 4 - 8, 4, Le32(0x7FFFFFF0u));
  std::string mrwLongBlock = MrwFile(MrwTiff(FrameJpeg(160, 120), good, 1));
  mrwLongBlock.replace(12, 4, heiftest::U32(0x7FFFFFF0u));  // PRD: the TIFF block is not reached
  // The JPEG track's sample: its offset, then its length, past the end.
  std::string trackPastEnd = Cr3File(Cr3Blocks(), "", good);
  trackPastEnd.replace(trackPastEnd.find("co64") + 4 + 8, 8,
                       heiftest::U32(0x10) + heiftest::U32(0));
  std::string sampleTooLong = Cr3File(Cr3Blocks(), "", good);
  sampleTooLong.replace(sampleTooLong.find("stsz") + 4 + 4, 4, heiftest::U32(0x7FFFFFF0u));
  const Case cases[] = {
      {"CR3 track sample past the end", trackPastEnd, {}},
      {"CR3 track sample longer than the file", sampleTooLong, {}},
      {"lossless frame (raw data)",
       RawWithPreviews(FrameJpeg(160, 120), FrameJpeg(6000, 4000, 0xC3)),
       {{160, 120}}},
      {"not a JPEG", RawWithPreviews(std::string(64, 'x'), good), {{1620, 1080}}},
      {"a frame of 2^32 pixels", RawWithPreviews(FrameJpeg(65535, 65535), good), {{1620, 1080}}},
      {"a frame of 2^31 pixels alone", RafFile(FrameJpeg(65535, 32768)), {}},
      {"no frame before the scan", RafFile(JpegBuilder().Sos().Result()), {}},
      {"strip past the end", pastEnd, {{1620, 1080}}},
      {"PRVW's JPEG past its box", prvwPastBox, {}},
      {"preview box past the end", uuidPastEnd, {}},
      {"CRW record past its heap", crwPastHeap, {}},
      {"MRW block past the block area", mrwLongBlock, {}},
      {"RAF JPEG past the end", RafFile(good).substr(0, 200), {}},
      {"a HEIF photo", heiftest::Box("ftyp", std::string("heic") + heiftest::U32(0) + "mif1"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SizesOf(c.File), c.Sizes) << c.Name;
}

TEST(RawPreviews, DirectoryLoopsAndDeepHeapsEnd) {
  // IFD0's SubIFD is IFD0 itself, whose preview is found once.
  TiffBuilder loop;
  loop.Pointer(0, kSubIfds, 0).Field(0, 0x0201, kLong, 1, 0).Long(0, 0x0202, {100});
  const std::string jpeg = FrameJpeg(640, 480);
  std::string file = loop.Build();
  const std::uint32_t at = std::uint32_t(file.size());
  TiffBuilder again;
  again.Pointer(0, kSubIfds, 0)
      .Field(0, 0x0201, kLong, 1, at)
      .Long(0, 0x0202, {std::uint32_t(jpeg.size())});
  file = again.Build() + jpeg;
  EXPECT_EQ(SizesOf(file), (TSizes{{640, 480}}));

  // Heaps nested deeper than a CRW's are not read; the walk ends.
  std::string heap = CiffHeap({{0x2007, jpeg}});
  for (int depth = 0; depth < 40; ++depth) heap = CiffHeap({{0x300A, heap}});
  const std::string deep =
      "II" + Le32(26) + "HEAPCCDR" + Le32(0x00010002) + std::string(8, '\0') + heap;
  EXPECT_EQ(SizesOf(deep), TSizes{});
}

TEST(RawPreviews, FilesCutAnywhereGiveOnlyPreviewsInsideThem) {
  const std::string files[] = {
      RawWithPreviews(FrameJpeg(160, 120), FrameJpeg(1620, 1080)),
      RafFile(FrameJpeg(1920, 1280)),
      Cr3WithPreviews(),
      CrwFile(1078060455, 0, 0, FrameJpeg(2048, 1360), 90),
      MrwFile(MrwTiff(FrameJpeg(160, 120), FrameJpeg(640, 480), 8)),
  };
  for (const std::string& whole : files) {
    const std::size_t full = RawPreviews(THeifBytes(whole)).size();
    ASSERT_GT(full, 0u);
    for (std::size_t n = 0; n < whole.size(); ++n) {
      const std::string cut = whole.substr(0, n);
      const std::vector<TRawPreview> found = RawPreviews(THeifBytes(cut));
      EXPECT_LE(found.size(), full) << n;
      for (const TRawPreview& p : found) EXPECT_LE(p.Offset + p.Length, n) << n;
    }
  }
}

TEST(RawPreviews, TheFileReadByOffsetGivesItsBytesWhereverTheyAreHeld) {
  TempDir dir;
  std::string bytes(10000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
  const std::string path = dir.Write("pieces.bin", bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    // The first 100 bytes held by the caller; pieces inside, across and
    // past it, near the end, across the end, and larger than the window.
    const THeifFile file(fd, std::string_view(bytes).substr(0, 100));
    const std::pair<std::uint64_t, std::size_t> pieces[] = {
        {0, 16},    {90, 20},     {99, 1},    {100, 4},   {4000, 200}, {4096, 10}, {9996, 4},
        {9990, 20}, {9000, 3000}, {10000, 1}, {20000, 5}, {50, 9000},  {3, 2},
    };
    for (const auto& [offset, n] : pieces) {
      std::string got(n, '\xEE');
      got.resize(file.ReadAt(offset, got.data(), n));
      const std::string want = offset < bytes.size() ? bytes.substr(offset, n) : "";
      EXPECT_EQ(got, want) << offset << "+" << n;
    }
  }
  ::close(fd);
}

TEST(RawPreviews, Cr3MakerNoteIsReadAsCanons) {
  TempDir dir;
  TimgData data(255);
  for (const bool bigEndian : {false, true}) {
    const std::string file = Cr3File(Cr3Blocks() + Cr3MakerNote(bigEndian));
    ASSERT_TRUE(data.LoadMetadata(dir.Write("note.cr3", file))) << data.StatusText;
    ASSERT_TRUE(data.ExifInfo);
    const std::string& notes = data.ExifInfo->MakerNoteListing;
    EXPECT_NE(notes.find("ImageType"), std::string::npos) << bigEndian;
    EXPECT_NE(notes.find("Canon EOS R6 JPEG"), std::string::npos) << bigEndian;
    EXPECT_NE(notes.find("Firmware Version 1.8.1"), std::string::npos) << bigEndian;
    EXPECT_NE(notes.find("1234567"), std::string::npos) << bigEndian;
    // IFD0's and the EXIF directory's facts are still theirs.
    EXPECT_EQ(data.PreciseCaptureTime().Text(), "2023:09:30 14:05:06.25 +02:00");
    EXPECT_EQ(data.ExifInfo->CameraModel, "Canon EOS R6");
  }
  // A note whose directory lies past its block: the time stays, no note.
  TiffBuilder far;
  far.HeaderOffset(0x7FFFFFF0u);
  const std::string file = Cr3File(Cr3Blocks() + heiftest::Box("CMT3", far.Build()));
  data.LoadMetadata(dir.Write("far.cr3", file));
  EXPECT_EQ(data.PreciseCaptureTime().Text(), "2023:09:30 14:05:06.25 +02:00");
  EXPECT_EQ(data.ExifInfo->MakerNoteListing.find("ImageType"), std::string::npos);
}

}  // namespace
