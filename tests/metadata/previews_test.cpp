// The previews a camera lists in a JPEG's Multi-Picture index, and the
// frame size of a JPEG stream.

#include "Previews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MpfBuilder.h"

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

}  // namespace
