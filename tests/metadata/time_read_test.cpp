// The time-only read against the full read: on every fixture the tests
// build, on the fuzz corpus and on a folder of real photos when one is
// there, ReadCaptureTime gives exactly the CaptureTime of LoadMetadata(255),
// while reading from the file only the bytes its directories take.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "CameraPhotos.h"
#include "DamagedPhotos.h"
#include "ExifBuilder.h"
#include "ImgData.h"
#include "TiffTags.h"

using namespace exiftest;

namespace {

// Reads the file both ways, each with a container of its own kept from file
// to file, as the photo list and the tool keep theirs.
class TimeReadTest : public ::testing::Test {
 protected:
  void ExpectSameTime(const std::string& path) {
    SCOPED_TRACE(path);
    Full.LoadMetadata(path);
    const std::string full = Full.CaptureTime();
    EXPECT_EQ(TimeOnly.ReadCaptureTime(path), full);
    ++Compared;
    if (!full.empty()) ++WithTime;
  }
  // A file's bytes under both routing extensions.
  void ExpectSameTimeOf(const std::string& name, const std::string& bytes) {
    ExpectSameTime(Dir.Write(name + ".jpg", bytes));
    ExpectSameTime(Dir.Write(name + ".tif", bytes));
  }

  TempDir Dir;
  TimgData Full{255};
  TimgData TimeOnly{255};
  int Compared = 0;
  int WithTime = 0;
};

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(TimeReadTest, EqualsTheFullReadOnEveryCameraAndDamagedFixture) {
  for (const TMaker& maker : Makers) {
    for (bool bigEndian : {false, true}) {
      const std::string tiff = PhotoTiff(maker, bigEndian);
      ExpectSameTimeOf(std::string(maker.Name) + (bigEndian ? "-mm" : "-ii"),
                       JpegBuilder().App0().App1Exif(tiff).Sos().Result());
      ExpectSameTimeOf(std::string(maker.Name) + "-raw", tiff);
    }
  }
  for (const TPhoto& photo : DamagedFolder(400)) ExpectSameTimeOf(photo.Name, photo.Bytes);
  EXPECT_GT(WithTime, 400);
}

TEST_F(TimeReadTest, EqualsTheFullReadWhereTheBlockMustGrow) {
  // A thumbnail-sized value between the directories and the EXIF directory
  // far into a 60 KB segment; a TIFF with its EXIF directory past 300000
  // bytes; dates without their terminating zero.
  TiffBuilder t;
  const int pad = t.AddIfd(), exif = t.AddIfd();
  t.Ascii(0, kMake, "Canon", false)
      .Ascii(0, kDateTime, "2001:01:01 00:00:00")
      .Pointer(0, kExifOffset, exif);
  t.Undefined(pad, 0xC000, std::string(50000, 'x'));
  t.Ascii(exif, kDateTimeOriginal, "2009:09:09 09:09:09", false);
  ExpectSameTimeOf("far", JpegBuilder().App0().App1Exif(t.Build()).Sos().Result());
  TiffBuilder r;
  const int rpad = r.AddIfd(), rexif = r.AddIfd();
  r.Ascii(0, kDateTime, "2001:01:01 00:00:00").Pointer(0, kExifOffset, rexif);
  r.Undefined(rpad, 0xC000, std::string(300000, 'x'));
  r.Ascii(rexif, kDateTimeOriginal, "2009:09:09 09:09:09");
  ExpectSameTimeOf("far-raw", r.Build() + std::string(100000, 'y'));
  // Cut short inside the EXIF directory: both reads keep what was there.
  const std::string jpeg = JpegBuilder().App1Exif(PhotoTiff(Makers[0], false)).Sos().Result();
  for (std::size_t cut : {40u, 200u, 400u, 700u})
    ExpectSameTimeOf("cut" + std::to_string(cut), jpeg.substr(0, cut));
  EXPECT_EQ(TimeOnly.ReadCaptureTime(
                Dir.Write("g.jpg", JpegBuilder().App0().App1Exif(t.Build()).Sos().Result())),
            "2009:09:09 09:09:09");
}

// The seeds and crash files of the fuzz targets, and the shared folder of
// real photos when this machine has one (CHRONOLUX_PHOTOS names another).
TEST_F(TimeReadTest, EqualsTheFullReadOnTheFuzzCorpusAndRealPhotos) {
  std::vector<std::filesystem::path> folders = {CHRONOLUX_FUZZ_DIR "/seeds",
                                                CHRONOLUX_FUZZ_DIR "/regressions"};
  const char* photos = std::getenv("CHRONOLUX_PHOTOS");
  const std::filesystem::path shared = photos && *photos ? photos : "/work/shared/photos";
  if (std::filesystem::is_directory(shared)) folders.push_back(shared);
  int n = 0;
  for (const auto& folder : folders) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      if (entry.path().parent_path().filename() == "reference") continue;
      ExpectSameTime(entry.path().string());
      ExpectSameTimeOf("corpus" + std::to_string(n++), FileBytes(entry.path()));
    }
  }
  EXPECT_GT(n, 10);
}

namespace {

// A little-endian TIFF laid out by hand: each directory and value at the TIFF
// offset a case names, so that one can stand exactly where the first read of
// the file ends, past it, or past the end of the file. Unnamed bytes are
// filler, as a maker note between the directories would be.
class TLayout {
 public:
  struct TEntry {
    std::uint16_t Tag;
    std::uint16_t Type;
    std::uint32_t Count;
    std::uint32_t Field;
  };

  TLayout() { Put(0, std::string("II*\0\x08\0\0\0", 8)); }

  void Put(std::size_t at, const std::string& bytes) {
    if (Bytes.size() < at + bytes.size()) Bytes.resize(at + bytes.size(), 'x');
    Bytes.replace(at, bytes.size(), bytes);
  }
  void Directory(std::uint32_t at, const std::vector<TEntry>& entries) {
    const ByteWriter w(false);
    std::string bytes = w.Word(std::uint16_t(entries.size()));
    for (const TEntry& e : entries)
      bytes += w.Word(e.Tag) + w.Word(e.Type) + w.Long(e.Count) + w.Long(e.Field);
    Put(at, bytes + w.Long(0));
  }
  // An ASCII value with its NUL, in the entry when it fits, else at valueAt.
  TEntry Ascii(std::uint16_t tag, const std::string& text, std::uint32_t valueAt) {
    const std::string value = text + '\0';
    if (value.size() <= 4) {
      std::uint32_t field = 0;
      for (std::size_t i = 0; i < value.size(); ++i)
        field |= std::uint32_t(std::uint8_t(value[i])) << (8 * i);
      return {tag, kAscii, std::uint32_t(value.size()), field};
    }
    Put(valueAt, value);
    return {tag, kAscii, std::uint32_t(value.size()), valueAt};
  }
  static TEntry Pointer(std::uint16_t tag, std::uint32_t at) { return {tag, kLong, 1, at}; }

  // The JPEG file: SOI, the EXIF segment, image data. The TIFF starts at
  // file offset 12.
  std::string Jpeg() const { return JpegBuilder().App1Exif(Bytes).Sos().Result(); }

  std::string Bytes;
};

// The TIFF offset of file offset 4096, where the first read of a time-only
// read ends.
constexpr std::uint32_t FirstReadEnd = 4096 - 12;

// IFD0 with a DateTime and a pointer to an EXIF directory at exifAt, which
// holds DateTimeOriginal (its value at valueAt, 0: just after the
// directory), SubSecTimeOriginal and OffsetTimeOriginal.
TLayout PhotoWithExifAt(std::uint32_t exifAt, std::uint32_t valueAt = 0) {
  TLayout t;
  t.Directory(8, {t.Ascii(kMake, "Canon", 100), t.Ascii(kDateTime, "2001:01:01 00:00:00", 120),
                  TLayout::Pointer(kExifOffset, exifAt)});
  const std::uint32_t after = exifAt + 2 + 12 * 3 + 4;
  t.Directory(exifAt, {t.Ascii(kDateTimeOriginal, "2009:09:09 09:09:09", valueAt ? valueAt : after),
                       t.Ascii(kSubSecTimeOriginal, "123", 0),
                       t.Ascii(kOffsetTimeOriginal, "+02:00", after + 24)});
  return t;
}

}  // namespace

TEST_F(TimeReadTest, ADirectoryOrValuePastTheFirstReadGivesTheFullReadsTime) {
  // Where the EXIF directory or its date stands against the end of the first
  // read: its count ends there, the count straddles it, the directory starts
  // right after it, lies far past a maker note, or its date value straddles it.
  struct TCase {
    const char* Name;
    std::uint32_t ExifAt;
    std::uint32_t ValueAt;
  };
  const TCase cases[] = {
      {"count-ends-at-the-read", FirstReadEnd - 2, 0},
      {"count-straddles-the-read", FirstReadEnd - 1, 0},
      {"directory-starts-after-the-read", FirstReadEnd, 0},
      {"directory-far-after-a-note", 30000, 0},
      {"date-straddles-the-read", 1000, FirstReadEnd - 10},
      {"date-far-after-a-note", 1000, 40000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path =
        Dir.Write(std::string(c.Name) + ".jpg", PhotoWithExifAt(c.ExifAt, c.ValueAt).Jpeg());
    Full.LoadMetadata(path);
    EXPECT_EQ(Full.PreciseCaptureTime().Text(), "2009:09:09 09:09:09.123 +02:00");
    EXPECT_EQ(TimeOnly.ReadCaptureTime(path), "2009:09:09 09:09:09");
    EXPECT_EQ(TimeOnly.PreciseCaptureTime().Text(), "2009:09:09 09:09:09.123 +02:00");
  }
}

TEST_F(TimeReadTest, FarDirectoriesBeyondWhatPiecesHoldAreAllRead) {
  // Twenty EXIF pointers in IFD0 to directories 2000 bytes apart, each with
  // its own date: the last one walked gives the time. More far pieces than
  // a read keeps track of.
  TLayout many;
  std::vector<TLayout::TEntry> pointers;
  for (std::uint32_t k = 0; k < 20; ++k) {
    const std::uint32_t at = 8000 + 2000 * k;
    pointers.push_back(TLayout::Pointer(kExifOffset, at));
    char date[20];
    std::snprintf(date, sizeof date, "2010:01:01 00:00:%02u", k);
    many.Directory(at, {many.Ascii(kDateTimeOriginal, date, at + 18)});
  }
  many.Directory(8, pointers);
  // Chains of EXIF directories as deep as the walk goes, each found only
  // once its parent is read: each 3000 bytes past its parent (the block
  // grows level by level), and each 3000 bytes before it, after a first one
  // far out (the block holds them all, unread, and they are read one level
  // a round).
  const auto chain = [](std::uint32_t first, std::int32_t step) {
    TLayout t;
    t.Directory(8, {TLayout::Pointer(kExifOffset, first)});
    for (std::uint32_t level = 1; level < 8; ++level) {
      const std::uint32_t at = first + std::uint32_t(step * std::int32_t(level - 1));
      char date[20];
      std::snprintf(date, sizeof date, "2011:02:02 00:00:%02u", level);
      t.Directory(at, {t.Ascii(kDateTimeOriginal, date, at + 30),
                       TLayout::Pointer(kExifOffset, level < 7 ? at + std::uint32_t(step) : 0)});
    }
    return t;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"many", many.Jpeg()},
      {"chain-onwards", chain(3000, 3000).Jpeg()},
      {"chain-backwards", chain(40000, -3000).Jpeg()},
  };
  const std::string expected[] = {"2010:01:01 00:00:19", "2011:02:02 00:00:07",
                                  "2011:02:02 00:00:07"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = Dir.Write(std::string(cases[i].first) + ".jpg", cases[i].second);
    Full.LoadMetadata(path);
    EXPECT_EQ(Full.CaptureTime(), expected[i]) << cases[i].first;
    EXPECT_EQ(TimeOnly.ReadCaptureTime(path), expected[i]) << cases[i].first;
  }
}

TEST_F(TimeReadTest, PastTheEndOfTheFileAndBrokenPointersGiveWhatTheFullReadGives) {
  // A segment longer than the file, its EXIF directory past the file's end:
  // the zeros there hold no directory, and the IFD0 date stands.
  TLayout cut = PhotoWithExifAt(20000);
  const std::string payload = std::string("Exif\0\0", 6) + cut.Bytes;
  const std::string whole = JpegBuilder().Segment(0xE1, 60000, payload).Result();
  const std::string truncated = whole.substr(0, 9000);
  // Sub-directory pointers outside the segment, before and after the real
  // one: each ends only its own walk.
  TLayout broken;
  broken.Directory(
      8, {TLayout::Pointer(kSubIfds, 0xFFFFFFF0u), TLayout::Pointer(kGpsInfo, 0x90000000u),
          TLayout::Pointer(kExifOffset, 5000), TLayout::Pointer(kInteropOffset, 0x7FFFFFF0u)});
  broken.Directory(5000, {broken.Ascii(kDateTimeOriginal, "2012:12:12 12:12:12", 5100)});
  const std::pair<std::string, std::string> cases[] = {
      {"truncated", truncated},
      {"broken", broken.Jpeg()},
  };
  const std::string expected[] = {"2001:01:01 00:00:00", "2012:12:12 12:12:12"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string path = Dir.Write(cases[i].first + ".jpg", cases[i].second);
    Full.LoadMetadata(path);
    EXPECT_EQ(Full.CaptureTime(), expected[i]) << cases[i].first;
    EXPECT_EQ(TimeOnly.ReadCaptureTime(path), expected[i]) << cases[i].first;
    EXPECT_EQ(TimeOnly.PreciseCaptureTime().Text(), Full.PreciseCaptureTime().Text())
        << cases[i].first;
  }
}

TEST_F(TimeReadTest, TheWalkAllowanceRunsOutAtTheSameEntryInBothReads) {
  // IFD0 points many times at one EXIF directory, its date first and then
  // 79 entries the time-only read passes over, and ends with a DateTime of
  // its own. The entries it passes over count against the walk's allowance
  // as in a full read: the allowance runs out in the repeated directory, of
  // entries after 300 visits (the walk ends there), or of value bytes after
  // 40 visits of 3000-byte values, when a 3000-byte DateTime no longer fits.
  struct TCase {
    const char* Name;
    bool LargeValues;
    std::size_t Visits;
  };
  for (const TCase c : {TCase{"entries", false, 300}, TCase{"value-bytes", true, 40}}) {
    SCOPED_TRACE(c.Name);
    TLayout t;
    std::vector<TLayout::TEntry> ifd0(c.Visits, TLayout::Pointer(kExifOffset, 3800));
    if (c.LargeValues) {
      t.Put(8000, "2001:01:01 00:00:00" + std::string(2981, '\0'));
      ifd0.push_back({kDateTime, kAscii, 3000, 8000});
    } else {
      ifd0.push_back(t.Ascii(kDateTime, "2001:01:01 00:00:00", 3700));
    }
    t.Directory(8, ifd0);
    std::vector<TLayout::TEntry> exif = {t.Ascii(kDateTimeOriginal, "2009:09:09 09:09:09", 3740)};
    for (std::uint16_t k = 0; k < 79; ++k)
      exif.push_back(c.LargeValues
                         ? TLayout::TEntry{std::uint16_t(0xC000 + k), kUndefined, 3000, 400}
                         : TLayout::TEntry{std::uint16_t(0xC000 + k), kShort, 1, 7});
    t.Directory(3800, exif);
    const std::string path = Dir.Write(std::string(c.Name) + ".jpg", t.Jpeg());
    Full.LoadMetadata(path);
    EXPECT_EQ(Full.StatusText, "Walk limit reached: entries after it are not read");
    EXPECT_EQ(Full.CaptureTime(), "2009:09:09 09:09:09");
    EXPECT_EQ(TimeOnly.ReadCaptureTime(path), "2009:09:09 09:09:09");
    EXPECT_EQ(TimeOnly.StatusText, Full.StatusText);
  }
}

// The time-only read keeps one EXIF object from file to file and walk to
// walk: after every file it shows what a container that read only that file
// shows, so nothing of an earlier file (its zone, serial number, packet,
// maker note, exhausted allowance) is carried over.
namespace {

std::string TimeReadFacts(TimgData& data, const std::string& path) {
  std::string facts = data.ReadCaptureTime(path);
  facts += "|" + data.PreciseCaptureTime().Text() + "|" + data.StatusText + "|" +
           std::string(data.XmpPacket()) + "|" + (data.XmpSought ? "sought" : "");
  if (const TImageInfo* info = data.ExifInfo.get()) {
    facts += "|" + info->CameraMake + "|" + info->CameraModel + "|" + info->BodySerialNumber + "|" +
             info->VersionText + "|" + std::to_string(info->DateTimeTag) + "|" +
             std::to_string(info->HasMakerNote) + std::to_string(info->LimitReached) + "|" +
             std::to_string(info->EntryCount) + "|" + std::to_string(info->WantedEnd) + "|" +
             std::to_string(info->PixelWidth) + "x" + std::to_string(info->PixelHeight) + "|" +
             std::to_string(info->MakerNoteBytes.size()) + "|" + info->Listing;
  }
  return facts;
}

// IFD0 pointing 300 times at one EXIF directory: the walk's allowance runs
// out.
std::string AllowanceSpentJpeg() {
  TLayout t;
  std::vector<TLayout::TEntry> ifd0(300, TLayout::Pointer(kExifOffset, 3800));
  ifd0.push_back(t.Ascii(kDateTime, "2001:01:01 00:00:00", 3700));
  t.Directory(8, ifd0);
  std::vector<TLayout::TEntry> exif = {t.Ascii(kDateTimeOriginal, "2009:09:09 09:09:09", 3740)};
  for (std::uint16_t k = 0; k < 79; ++k) exif.push_back({std::uint16_t(0xC000 + k), kShort, 1, 7});
  t.Directory(3800, exif);
  return t.Jpeg();
}

}  // namespace

TEST_F(TimeReadTest, AFileShowsNothingOfTheFilesReadBefore) {
  // Every field a time-only read sets, then files that set none or few of
  // them, and the whole damaged folder after it.
  TiffBuilder rich;
  const int exif = rich.AddIfd();
  rich.Ascii(0, kMake, "Canon")
      .Ascii(0, kModel, "Canon EOS R6")
      .Ascii(0, kDateTime, "2020:05:04 18:39:00")
      .Raw(0, kXmlPacket, kByte, 30, std::string(30, 'x'))
      .Pointer(0, kExifOffset, exif)
      .Ascii(exif, kDateTimeOriginal, "2020:05:04 18:39:11")
      .Ascii(exif, kSubSecTimeOriginal, "644")
      .Ascii(exif, kOffsetTimeOriginal, "-04:00")
      .Ascii(exif, kSubSecTime, "1")
      .Ascii(exif, kOffsetTime, "+01:00")
      .Ascii(exif, kBodySerialNumber, "012345678901")
      .Undefined(exif, kMakerNote, std::string(64, 'n'));
  TiffBuilder bare;
  bare.Ascii(0, kDateTime, "2001:01:01 01:01:01");
  TiffBuilder none;
  none.Ascii(0, kMake, "Nikon");
  std::vector<std::pair<std::string, std::string>> files = {
      {"allowance-spent", AllowanceSpentJpeg()},
      {"rich", JpegBuilder().App1Exif(rich.Build()).Sos().Result()},
      {"bare", JpegBuilder().App1Exif(bare.Build()).Sos().Result()},
      {"rich-raw", rich.Build()},
      {"none", JpegBuilder().App1Exif(none.Build()).Sos().Result()},
      {"rich-again", JpegBuilder().App1Exif(rich.Build()).Sos().Result()},
      {"no-exif", JpegBuilder().App0().Sos().Result()},
  };
  for (const TMaker& maker : Makers)
    files.emplace_back(maker.Name, JpegBuilder().App1Exif(PhotoTiff(maker, false)).Sos().Result());
  for (const TPhoto& photo : DamagedFolder(200)) files.emplace_back(photo.Name, photo.Bytes);
  int richSeen = 0;
  for (const auto& [name, bytes] : files) {
    for (const char* extension : {".jpg", ".tif"}) {
      const std::string path = Dir.Write(name + extension, bytes);
      SCOPED_TRACE(path);
      TimgData fresh(255);
      const std::string expected = TimeReadFacts(fresh, path);
      EXPECT_EQ(TimeReadFacts(TimeOnly, path), expected);
      if (expected.find("012345678901") != std::string::npos) ++richSeen;
    }
  }
  // The fields under test were set on the way.
  EXPECT_GE(richSeen, 4);
  EXPECT_NE(TimeReadFacts(TimeOnly, Dir.Write("spent.jpg", AllowanceSpentJpeg())).find("|01|"),
            std::string::npos);
}
