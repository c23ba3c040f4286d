// The reader against hostile and damaged files: crafted structures that
// would make the walk's work grow without bound, a folder of camera photos
// of which one in ten is damaged, and each file the fuzzers once found
// failing, as a named case.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CameraPhotos.h"
#include "ExifBuilder.h"
#include "ImgData.h"
#include "Iptc.h"

using namespace exiftest;

namespace {

// Far above what any camera writes, far below what would take a user's
// patience or memory.
constexpr std::int32_t EntryBound = 8192;
constexpr std::size_t ListingBound = 16u << 20;

struct TLoaded {
  bool Result = false;
  std::string Status;
  std::string DateTime;
  std::int32_t Entries = 0;
  std::size_t ListingBytes = 0;
};

TLoaded Load(const std::string& path) {
  TimgData container(255);
  TLoaded l;
  l.Result = container.LoadMetadata(path);
  l.Status = container.StatusText;
  if (container.ExifInfo) {
    const TImageInfo& info = *container.ExifInfo;
    l.DateTime = info.DateTimeText;
    l.Entries = info.EntryCount;
    l.ListingBytes = info.Listing.size() + info.MakerNoteListing.size();
  }
  return l;
}

// ---------------------------------------------------------------------------
// Crafted structures: work that a file could multiply

// Directories pointed at many times over: IFD0 points 200 times at A, A 200
// times at B, B 200 times at C. Without a limit on the walk, 8 million visits
// of C from a 10 KB segment.
std::string FanOutExif() {
  TiffBuilder t;
  const int a = t.AddIfd(), b = t.AddIfd(), c = t.AddIfd();
  t.Ascii(0, kDateTime, "2001:01:01 00:00:00");
  for (int i = 0; i < 200; ++i) t.Pointer(0, kExifOffset, a);
  for (int i = 0; i < 200; ++i) t.Pointer(a, kInteropOffset, b);
  for (int i = 0; i < 200; ++i) t.Pointer(b, kInteropOffset, c);
  t.Ascii(c, kDateTimeOriginal, "2002:02:02 00:00:00");
  return t.Build();
}

// A Canon maker note of 1500 entries, each a custom-functions value of 40000
// characters that names a function every four ("257,"), decoded 100 times:
// each decode a renderer line and an entry per function.
std::string RepeatedCanonNoteExif() {
  std::string functions;
  while (functions.size() < 40000) functions += "257,";
  TiffBuilder t;
  const int exif = t.AddIfd();
  t.Ascii(0, kMake, "Canon").Pointer(0, kExifOffset, exif);
  t.Ascii(exif, kDateTimeOriginal, "2003:03:03 00:00:00");
  // The note and the text are laid out once, then referred to by offset.
  t.Raw(exif, 0xFFF0, kUndefined, std::uint32_t(functions.size()), functions);
  const std::uint32_t textOffset = t.ValueOffset(exif, 1);
  std::string note = t.W.Word(1500);
  for (int i = 0; i < 1500; ++i)
    note += t.W.Word(0x000F) + t.W.Word(kAscii) + t.W.Long(std::uint32_t(functions.size())) +
            t.W.Long(textOffset);
  t.Raw(exif, 0xFFF1, kUndefined, std::uint32_t(note.size()), note);
  const std::uint32_t noteOffset = t.ValueOffset(exif, 2);
  for (int i = 0; i < 100; ++i)
    t.Field(exif, kMakerNote, kUndefined, std::uint32_t(note.size()), noteOffset);
  return t.Build();
}

TEST(HostileStructure, DirectoriesPointedAtManyTimesAreWalkedWithinBounds) {
  TempDir dir;
  JpegBuilder jpeg;
  jpeg.App1Exif(FanOutExif()).Sos();
  const TLoaded l = Load(dir.Write("fan-out.jpg", jpeg.Result()));
  EXPECT_TRUE(l.Result);
  EXPECT_EQ(l.Status, "<none>");
  // What comes first is read; the repetition is cut off.
  EXPECT_EQ(l.DateTime, "2002:02:02 00:00:00");
  EXPECT_LE(l.Entries, EntryBound);
  EXPECT_LE(l.ListingBytes, ListingBound);
}

TEST(HostileStructure, MakerNoteDecodedOverAndOverIsCutOff) {
  TempDir dir;
  JpegBuilder jpeg;
  jpeg.App1Exif(RepeatedCanonNoteExif()).Sos();
  const TLoaded l = Load(dir.Write("canon-notes.jpg", jpeg.Result()));
  EXPECT_TRUE(l.Result);
  EXPECT_EQ(l.DateTime, "2003:03:03 00:00:00");
  EXPECT_GT(l.Entries, 0);
  EXPECT_LE(l.Entries, EntryBound);
  EXPECT_LE(l.ListingBytes, ListingBound);
}

TEST(HostileStructure, TiffEntriesSharingOneLargeValueAreCutOff) {
  // 12000 user comments, each the same 100000 bytes: 1.2 GB of listing text
  // from a 250 KB file.
  TiffBuilder t;
  t.Ascii(0, kDateTime, "2004:04:04 00:00:00");
  const std::string comment = std::string("ASCII\0\0\0", 8) + std::string(100000, 'c');
  t.Undefined(0, kUserComment, comment);
  const std::uint32_t offset = t.ValueOffset(0, 1);
  for (int i = 0; i < 12000; ++i)
    t.Field(0, kUserComment, kUndefined, std::uint32_t(comment.size()), offset);
  TempDir dir;
  const TLoaded l = Load(dir.Write("comments.tif", t.Build()));
  EXPECT_TRUE(l.Result);
  EXPECT_EQ(l.DateTime, "2004:04:04 00:00:00");
  EXPECT_LE(l.Entries, EntryBound);
  EXPECT_LE(l.ListingBytes, ListingBound);
}

}  // namespace
