// Corrected copies that keep a photo's moment to the millisecond: the
// dates move to the second the moment lies in and SubSecTimeOriginal takes
// its fraction, in place, in as many digits as the field holds; a photo
// without the field keeps its length and is said to be corrected to the
// second only.
#include <gtest/gtest.h>

#include <string>

#include "ExifBuilder.h"
#include "ImgData.h"
#include "PhotoCopies.h"

namespace {

using namespace exiftest;

// A JPEG whose EXIF directory holds DateTimeOriginal and, when given,
// SubSecTimeOriginal; big-endian too.
std::string Photo(const char* subSec, bool bigEndian = false) {
  TiffBuilder tiff(bigEndian);
  const int exif = tiff.AddIfd();
  tiff.Ascii(0, kDateTime, "2024:06:15 14:30:05").Pointer(0, kExifOffset, exif);
  tiff.Ascii(exif, kDateTimeOriginal, "2024:06:15 14:30:05");
  if (subSec) tiff.Ascii(exif, kSubSecTimeOriginal, subSec);
  return JpegBuilder().App1Exif(tiff.Build()).Sos().Result();
}

TEST(PhotoCopies, SubSecondsAreWrittenInPlaceBesideTheCorrectedDate) {
  struct Case {
    const char* Name;
    const char* SubSec;  // as the camera wrote it; null: no field
    bool BigEndian;
    std::int64_t OffsetMs;
    const char* Original;  // DateTimeOriginal of the copy
    const char* Fraction;  // SubSecTimeOriginal of the copy
  };
  const Case cases[] = {
      {"hundredths, in the entry", "00", false, 3723637, "2024:06:15 15:32:08", "63"},
      {"milliseconds, in the entry", "000", true, 3723637, "2024:06:15 15:32:08", "637"},
      {"a fraction carried into the next second", "644000", false, 500, "2024:06:15 14:30:06",
       "144000"},
      {"a negative offset borrows a second", "2", false, -1500, "2024:06:15 14:30:03", "7"},
      {"blanks count as nothing", "   ", true, 250, "2024:06:15 14:30:05", "250"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Photo(c.SubSec, c.BigEndian);
    const TMovedDates moved = MoveDates(file, c.OffsetMs, {}, true);
    ASSERT_TRUE(moved.Problem.empty()) << moved.Problem;
    EXPECT_TRUE(moved.Note.empty()) << moved.Note;
    EXPECT_EQ(moved.Bytes.size(), file.size());
    EXPECT_EQ(moved.Moved, 2);
    const std::string path = dir.Write("copy.jpg", moved.Bytes);
    EXPECT_EQ(CheckCopy(path, moved), "");
    TimgData reader;
    ASSERT_TRUE(reader.LoadMetadata(path));
    ASSERT_TRUE(reader.ExifInfo);
    EXPECT_EQ(reader.ExifInfo->EntryByName("DateTimeOriginal").RawValue.substr(0, 19), c.Original);
    EXPECT_EQ(reader.ExifInfo->EntryByName("SubSecTimeOriginal").RawValue.substr(0, 7),
              std::string(c.Fraction) + '\0');
  }
}

// Without the field there is nothing of fixed length to write into: the
// dates move to the nearest second as they always did, and the note says
// why the fraction is not kept.
TEST(PhotoCopies, WithoutTheFieldTheDatesMoveToTheNearestSecond) {
  const std::string file = Photo(nullptr);
  const TMovedDates moved = MoveDates(file, 3723637, {}, true);
  EXPECT_TRUE(moved.Problem.empty());
  EXPECT_NE(moved.Note.find("SubSecTimeOriginal"), std::string::npos);
  EXPECT_EQ(moved.Bytes.size(), file.size());
  const TMovedDates plain = MoveDates(file, 3723637);
  EXPECT_EQ(moved.Bytes, plain.Bytes);
  EXPECT_NE(moved.Bytes.find("2024:06:15 15:32:09"), std::string::npos);
}

}  // namespace
