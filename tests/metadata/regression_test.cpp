// The reader against hostile and damaged files: each crafted structure that
// once made the reader's work grow without bound, as a named case (the same
// files are replayed from fuzz/regressions), and a folder of camera photos of
// which one in ten is damaged.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "CameraPhotos.h"
#include "DamagedPhotos.h"
#include "ExifBuilder.h"
#include "ImgData.h"
#include "Iptc.h"

using namespace exiftest;

namespace {

// Far above what any camera writes, far below what would take a user's
// patience or memory.
constexpr std::int32_t EntryBound = 8192;
constexpr std::size_t ListingBound = 16u << 20;

constexpr char WalkLimitStatus[] = "Walk limit reached: entries after it are not read";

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
// of C from a 7 KB segment.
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
  // The cut is reported (it was once a silent success).
  EXPECT_FALSE(l.Result);
  EXPECT_EQ(l.Status, WalkLimitStatus);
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
  EXPECT_FALSE(l.Result);
  EXPECT_EQ(l.Status, WalkLimitStatus);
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
  EXPECT_FALSE(l.Result);
  EXPECT_EQ(l.Status, WalkLimitStatus);
  EXPECT_EQ(l.DateTime, "2004:04:04 00:00:00");
  EXPECT_LE(l.Entries, EntryBound);
  EXPECT_LE(l.ListingBytes, ListingBound);
}

// Valid files whose directories hold more entries than a fixed walk limit
// would allow: every directory that passes the size test is read in full,
// since a file whose directories do not overlap cannot run out.
TEST(WalkLimits, LargeDirectoriesOfSoundFilesAreReadInFull) {
  TempDir dir;
  // IFD0: DateTime, SubIFDs to a directory declaring `count` entries (one
  // real, the rest zero bytes inside the file), and the EXIF pointer to a
  // directory holding DateTimeOriginal.
  for (const std::uint16_t count : {1, 8192}) {
    SCOPED_TRACE(count);
    TiffBuilder t;
    const int exif = t.AddIfd(), sub = t.AddIfd();
    t.Ascii(0, kDateTime, "2001:01:01 00:00:00")
        .Pointer(0, kSubIfds, sub)
        .Pointer(0, kExifOffset, exif);
    t.Ascii(exif, kDateTimeOriginal, "2002:02:02 02:02:02");
    t.Short(sub, kImageWidth, {640}).CountOverride(sub, count);
    const std::string bytes = t.Build() + std::string(12 * std::size_t(count), '\0');
    const TLoaded l = Load(dir.Write("sub-ifds.tif", bytes));
    EXPECT_TRUE(l.Result);
    EXPECT_EQ(l.Status, "<none>");
    EXPECT_EQ(l.DateTime, "2002:02:02 02:02:02");
  }

  // A 60,008-byte APP1 whose EXIF directory has 4,500 entries (one real)
  // and a GPS directory walked after it.
  TiffBuilder t;
  const int gps = t.AddIfd(), exif = t.AddIfd();
  t.Pointer(0, kExifOffset, exif).Pointer(0, kGpsInfo, gps);
  t.Ascii(gps, 0x0001, "N");
  t.Ascii(exif, kDateTimeOriginal, "2002:02:02 02:02:02").CountOverride(exif, 4500);
  std::string tiff = t.Build();
  tiff.resize(60000, '\0');
  ASSERT_GE(tiff.size(), t.IfdOffset(exif) + 2 + 12 * 4500u);
  const std::string payload = ExifPayload(tiff);
  ASSERT_EQ(payload.size() + 2, 60008u);
  TimgData container(255);
  ASSERT_TRUE(container.LoadMetadata(
      dir.Write("large-exif.jpg", JpegBuilder().App1Exif(tiff).Sos().Result())));
  EXPECT_EQ(container.StatusText, "<none>");
  EXPECT_EQ(container.ExifInfo->DateTimeText, "2002:02:02 02:02:02");
  EXPECT_EQ(container.ExifInfo->FindEntryText("GPSLatitudeRef"), "N");
}

// An APP13 segment of thousands of datasets, keywords among them: each
// keyword joins the one Keywords entry, record 8's dataset 25 is dropped, and
// the work stays linear in the datasets (the fuzz replay holds the same
// segment to a second).
TEST(HostileStructure, ThousandsOfKeywordsJoinIntoOneEntry) {
  std::string payload = std::string("Photoshop 3.0\0", 14);
  std::string keywords;
  const auto dataset = [&payload](int record, int number, const std::string& value) {
    payload += '\x1C';
    payload += char(record);
    payload += char(number);
    payload += char(value.size() >> 8);
    payload += char(value.size() & 0xFF);
    payload += value;
  };
  for (int i = 0; i < 2000; ++i) {
    dataset(2, 200, "c");
    dataset(2, 25, "k" + std::to_string(i));
    dataset(8, 25, "x");
    dataset(2, 20, "s");
    keywords += (i ? ",k" : "k") + std::to_string(i);
  }
  const std::size_t length = payload.size() + 2;
  ASSERT_LE(length, 0xFFFFu);
  const std::string segment = std::string{char(length >> 8), char(length & 0xFF)} + payload;

  TimgData container(255);
  TIPTCdata iptc(&container);
  iptc.ParseIptcData(segment);
  ASSERT_EQ(iptc.EntryCount, 2002);
  EXPECT_EQ(iptc.GetEntry(0).Name, "Custom_200");
  EXPECT_EQ(iptc.GetEntry(1).Name, "Keywords");
  EXPECT_EQ(iptc.GetEntry(1).DisplayText, keywords);
  EXPECT_EQ(iptc.GetEntry(2).Name, "SuppCategory");
  std::string categories = "s";
  for (int i = 1; i < 2000; ++i) categories += ",s";
  EXPECT_EQ(iptc.GetEntry(2).DisplayText, categories);
  EXPECT_EQ(iptc.FindEntryIndex("Custom_25"), -1);
}

// ---------------------------------------------------------------------------
// A folder of 2,000 camera photos, one in ten damaged

TEST(DamagedFolder, EveryPhotoIsListedAndIntactOnesKeepTheirTime) {
  const std::vector<TPhoto> photos = DamagedFolder(2000);
  TempDir dir;
  for (const TPhoto& photo : photos) dir.Write(photo.Name, photo.Bytes);

  // As the photo list is built: one container reads every file for its
  // capture time.
  TimgData container(255);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const TPhoto& photo : photos)
    rows.emplace_back(photo.Name, container.ReadCaptureTime((dir.Path / photo.Name).string()));

  ASSERT_EQ(rows.size(), photos.size());
  int damaged = 0, damagedWithTime = 0;
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const TPhoto& photo = photos[i];
    EXPECT_EQ(rows[i].first, photo.Name);
    if (photo.Damage != TDamage::None) ++damaged;
    if (photo.ExifIntact) {
      EXPECT_EQ(rows[i].second, photo.Shot) << photo.Name << " damage " << int(photo.Damage);
    } else if (!rows[i].second.empty()) {
      ++damagedWithTime;
    }
  }
  EXPECT_EQ(damaged, 200);
  // Some damaged photos lose their time, not all of them keep it.
  EXPECT_LT(damagedWithTime, damaged);
}

}  // namespace
