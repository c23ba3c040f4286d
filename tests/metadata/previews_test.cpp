// The previews a camera lists in a JPEG's Multi-Picture index, and the
// frame size of a JPEG stream.

#include "Previews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MpfBuilder.h"
#include "RawBuilder.h"
#include "RawPreview.h"

namespace {

// A JPEG stream as far as the reader looks: SOI, a frame header, the start
// of its scan, a few bytes of image data and EOI.
std::string FakeJpeg(int width, int height, int sof = 0xC0) {
  std::string jpeg = "\xFF\xD8";
  jpeg += "\xFF\xE0";
  jpeg += std::string("\x00\x06JFXX", 6);
  jpeg += "\xFF";
  jpeg += char(sof);
  jpeg += std::string("\x00\x0B\x08", 3);
  jpeg += char(height >> 8);
  jpeg += char(height & 0xFF);
  jpeg += char(width >> 8);
  jpeg += char(width & 0xFF);
  jpeg += std::string("\x01\x01\x11\x00", 4);
  jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  jpeg += std::string(64, '\x55');
  jpeg += "\xFF\xD9";
  return jpeg;
}

TEST(JpegFrameSizeTest, ReadsTheFrameHeaderOfEveryCodingProcess) {
  for (const int sof : {0xC0, 0xC1, 0xC2, 0xC9}) {
    const std::optional<TFrameSize> size = JpegFrameSize(FakeJpeg(1620, 1080, sof));
    ASSERT_TRUE(size) << std::hex << sof;
    EXPECT_EQ(size->Width, 1620);
    EXPECT_EQ(size->Height, 1080);
    EXPECT_EQ(size->Marker, sof);
  }
  // A table (DHT) in the SOF range is not a frame header.
  EXPECT_FALSE(JpegFrameSize(FakeJpeg(16, 16, 0xC4)));
  EXPECT_FALSE(JpegFrameSize("not a jpeg"));
  // Cut inside the frame header.
  const std::string cut = FakeJpeg(640, 480).substr(0, 14);
  EXPECT_FALSE(JpegFrameSize(cut));
  // A zero size declared.
  EXPECT_FALSE(JpegFrameSize(FakeJpeg(0, 480)));
}

TEST(LargeThumbnailsTest, FindsThePreviewsAfterThePrimaryInEitherByteOrder) {
  const std::string vga = FakeJpeg(640, 426);
  const std::string hd = FakeJpeg(1620, 1080);
  for (const bool bigEndian : {false, true}) {
    const std::string file =
        WithMpfIndex(FakeJpeg(6000, 4000),
                     {{MpTypeLargeThumbnailVga, vga}, {MpTypeLargeThumbnailFullHd, hd}}, bigEndian);
    const std::vector<TMpImage> found = LargeThumbnails(file);
    ASSERT_EQ(found.size(), 2u) << bigEndian;
    EXPECT_EQ(found[0].Type, MpTypeLargeThumbnailVga);
    EXPECT_EQ(file.substr(found[0].Offset, found[0].Length), vga);
    EXPECT_EQ(found[1].Type, MpTypeLargeThumbnailFullHd);
    EXPECT_EQ(file.substr(found[1].Offset, found[1].Length), hd);
    // The primary's own frame comes before the index's pictures.
    EXPECT_EQ(JpegFrameSize(file)->Width, 6000);
  }
}

TEST(LargeThumbnailsTest, LeavesOutEntriesThatDoNotLieInTheFileOrAreNotPreviews) {
  const std::string hd = FakeJpeg(1620, 1080);
  struct TCase {
    const char* What;
    TMpfPicture Picture;
  };
  const TCase cases[] = {
      {"offset past the end", {MpTypeLargeThumbnailFullHd, hd, 1 << 20, 0}},
      {"length past the end", {MpTypeLargeThumbnailFullHd, hd, 0, 1}},
      {"not at a JPEG start", {MpTypeLargeThumbnailFullHd, hd, 1, -1}},
      {"a disparity picture, not a preview", {0x020002, hd, 0, 0}},
      {"a picture in another format", {0x01010002, hd, 0, 0}},
  };
  for (const TCase& c : cases)
    EXPECT_TRUE(LargeThumbnails(WithMpfIndex(FakeJpeg(6000, 4000), {c.Picture})).empty()) << c.What;
}

TEST(LargeThumbnailsTest, ADamagedIndexGivesNoneAndNeverReadsOutsideIt) {
  const std::string good = WithMpfIndex(FakeJpeg(6000, 4000), {{0x010002, FakeJpeg(1620, 1080)}});
  ASSERT_EQ(LargeThumbnails(good).size(), 1u);
  // The index starts at byte 10: "MPF\0" at 6.
  std::string badOrder = good;
  badOrder[10] = 'X';
  EXPECT_TRUE(LargeThumbnails(badOrder).empty());
  // The entries' count says far more than the segment holds: the entries
  // it does hold stand.
  std::string manyEntries = good;
  const std::size_t countAt = 10 + 8 + 2 + 2 * 12 + 4;  // the B002 entry's count
  manyEntries[countAt + 2] = '\x7F';
  EXPECT_EQ(LargeThumbnails(manyEntries).size(), 1u);
  // Every cut of the file: no read outside it (the sanitizers watch).
  for (std::size_t n = 0; n < good.size(); ++n) {
    const std::string cut = good.substr(0, n);
    for (const TMpImage& image : LargeThumbnails(cut)) EXPECT_LE(image.Offset + image.Length, n);
  }
  EXPECT_TRUE(LargeThumbnails(FakeJpeg(640, 480)).empty());
}

// The bytes of the preview found, or "" for none.
std::string PreviewOf(const std::string& file) {
  const std::optional<TRawPreview> p = LargestRawPreview(file);
  return p ? file.substr(p->Offset, p->Length) : std::string();
}

TEST(RawPreviewTest, TheLargestShowablePreviewOfTheDirectories) {
  const std::string small = FakeJpeg(160, 120);
  const std::string large = FakeJpeg(6000, 4000);
  for (const bool bigEndian : {false, true}) {
    // The SubIFD's strip (compression 6 or 7) beats IFD0's thumbnail.
    EXPECT_EQ(PreviewOf(rawtest::RawWithPreviews(small, large, 6, 1, bigEndian)), large);
    EXPECT_EQ(PreviewOf(rawtest::RawWithPreviews(small, large, 7, 1, bigEndian)), large);
    // A strip of another compression is raw data, not a preview.
    EXPECT_EQ(PreviewOf(rawtest::RawWithPreviews(small, large, 1, 1, bigEndian)), small);
    // A lossless JPEG (a raw image) is no preview either.
    EXPECT_EQ(
        PreviewOf(rawtest::RawWithPreviews(small, FakeJpeg(6000, 4000, 0xC3), 7, 1, bigEndian)),
        small);
    // Of two, the one of more pixels, wherever it lies.
    EXPECT_EQ(PreviewOf(rawtest::RawWithPreviews(large, small, 6, 1, bigEndian)), large);
  }
  const std::optional<TRawPreview> found =
      LargestRawPreview(rawtest::RawWithPreviews(small, large));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Width, 6000);
  EXPECT_EQ(found->Height, 4000);
  // IFD0's orientation goes with it.
  EXPECT_EQ(found->Orientation, 6);

  // Fujifilm: the JPEG the header points at.
  const std::string raf = rawtest::RafFile(large);
  EXPECT_EQ(PreviewOf(raf), large);
}

TEST(RawPreviewTest, DamageGivesNoPreviewOrTheOnesThatAreSound) {
  const std::string small = FakeJpeg(160, 120);
  const std::string large = FakeJpeg(6000, 4000);
  const std::string whole = rawtest::RawWithPreviews(small, large);
  // Cut anywhere: a preview found lies wholly inside what is left.
  for (std::size_t n = 0; n <= whole.size(); n += 7) {
    const std::string cut = whole.substr(0, n);
    const std::string p = PreviewOf(cut);
    if (!p.empty()) {
      EXPECT_TRUE(p == small || p == large) << "cut at " << n;
    }
  }
  // Offsets past the end, a SubIFD loop, no TIFF at all.
  std::string past = whole;
  const std::size_t strip = whole.find(large);
  ASSERT_NE(strip, std::string::npos);
  past.replace(strip, 2, "XX");  // the strip no longer starts as a JPEG
  EXPECT_EQ(PreviewOf(past), small);
  EXPECT_EQ(PreviewOf(rawtest::RawFile({.SubIfdLoop = true})), "");  // TinyJpeg has no frame
  EXPECT_EQ(PreviewOf("not a raw file"), "");
  EXPECT_EQ(PreviewOf(std::string("FUJIFILMCCD-RAW ", 16)), "");
  std::string raf = rawtest::RafFile(large);
  raf.replace(84, 4, heiftest::U32(0xFFFFFF00u));
  EXPECT_EQ(PreviewOf(raf), "");
}

}  // namespace
