// The EXIF header and directory walk, the entry list, the image facts with
// their dates, and the 35 mm equivalent, on fixtures built in code.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Errors.h"
#include "ExifBuilder.h"
#include "ImgData.h"
#include "ReaderFixture.h"
#include "Rendering.h"

using namespace exiftest;

namespace {

// ---------------------------------------------------------------------------
// EXIF header and directory walk

TEST_F(ReaderTest, HeaderChecksStopBeforeAnyWalk) {
  // The third case puts "XX" in place of this block's first two bytes, the byte-order mark, and
  // keeps the rest intact, so the marker alone decides the result. The payloads are given explicit
  // lengths because they hold zero bytes, at which a plain literal would be cut.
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
    // A refused header must leave no entry and no listing line behind, which shows that the check
    // comes before the first directory is read.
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

// Only the header's offset field is overwritten with 0; the directory itself still lies at offset
// 8. The make can be found only if the reader takes 0 to mean 8.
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

  // Detail adds a line for the directory and the tag number, size and start of each value. The
  // second value is two bytes long and sits inside its own entry: offset 8 + 2 + 12 + 8 = 30,
  // position 39.
  Data.Context.ListingDetail = 1;
  ParseSegment(ExifPayload(t.Build()));
  // IFD0 at offset 8 is position 17; the value lies after the directory, at
  // offset 8 + 2 + 24 + 4 = 38, position 47.
  EXPECT_EQ(Info().Listing,
            "\r\nDirectory: Start, entries = 17, 2"
            "\r\ntag[$010F]: Make = Canon [size: 6] [start: 47]"
            "\r\ntag[$7777]: Unknown = 5 [size: 2] [start: 39]");
}

// An entry with a count of 0 or a type outside the known ones gives neither a listing line nor a
// kept entry. The two ASCII entries after them prove that the walk goes on.
TEST_F(ReaderTest, EntriesWithoutBytesAreSkippedAltogether) {
  TiffBuilder t;
  t.Raw(0, kMake, kAscii, 0, "")           // count 0
      .Raw(0, kModel, 0, 4, "abcd")        // type 0
      .Raw(0, kDateTime, 13, 4, "abcd")    // type 13
      .Ascii(0, 0x010E, "Five\x01", true)  // count 6: five letters
      .Ascii(0, 0x0131, "Canon", false);   // count 5: no terminating zero
  ParseSegment(ExifPayload(t.Build()));
  // The control byte \x01 is shown as a dot, while the terminating zero is dropped without a
  // trace. "Canon" has no zero to drop and keeps its last letter.
  EXPECT_EQ(Info().Listing, "\r\nImage Description = Five.\r\nSoftware = Canon");
  EXPECT_EQ(Info().CameraMake, "");
  EXPECT_EQ(Info().EntryCount, 2);
}

TEST_F(ReaderTest, ValuesAreCutAtTheEndOfTheBlockWithoutTrustingCounts) {
  TiffBuilder t;
  t.Ascii(0, kMake, "Canon");
  // The final size has to be known before the entries that refer to it are added. With one entry
  // the block takes 8 + 2 + 12 + 4 + 6 = 32 bytes, and three more entries of 12 bytes make it 68.
  const std::uint32_t end = static_cast<std::uint32_t>(t.Build().size()) + 3 * 12;
  t.Field(0, 0x010E, kAscii, 100, end - 10)                  // runs 90 bytes past the end
      .Field(0, 0x0131, kUndefined, 0xFFFFFFFF, 8)           // 4 GiB claimed
      .Field(0, 0x013B, kRational, 0x20000000, 0x7FFFFFF0);  // offset far beyond
  const std::string tiff = t.Build();
  // Guards the sum above: Field must add its 12-byte entry and no value bytes, or the offsets
  // taken from the end would point elsewhere.
  ASSERT_EQ(tiff.size(), end);
  ParseSegment(ExifPayload(tiff));
  ASSERT_EQ(Info().EntryCount, 4);
  // The value starts at 68 - 10 = 58, so 10 of its 100 claimed bytes exist.
  EXPECT_EQ(Info().EntryList[1].Size, 10);
  EXPECT_EQ(Info().EntryList[2].Size, int(tiff.size()) - 8);
  // The count times 8 bytes per rational is 2^32, which wraps to 0 in 32-bit arithmetic. The
  // offset lies past the block as well, so the entry is kept with no bytes at all.
  EXPECT_EQ(Info().EntryList[3].Size, 0);
}

TEST_F(ReaderTest, UserCommentDropsItsCodePrefixAndBlanks) {
  TiffBuilder t;
  // The 25 bytes are the 8-byte code, two blanks, 11 letters, a blank, a newline and two zeros,
  // the last being the literal's own terminator. Everything around the 11 letters has to go.
  t.Undefined(0, kUserComment, std::string("ASCII\0\0\0  Hello world \n\0", 25));
  ParseSegment(ExifPayload(t.Build()));
  EXPECT_EQ(Info().FindEntryText("usercomment"), "Hello world");
}

// Three pointers fail in different ways, and the make stands after them in the parent. It is read
// only if a failing child ends its own walk and not the parent's.
TEST_F(ReaderTest, SubDirectoryFailuresAreAbsorbedByTheParent) {
  TiffBuilder t;
  const int exif = t.AddIfd();
  const int gps = t.AddIfd();
  t.Field(0, kSubIfds, kLong, 1, 0x00FFFFF0)  // pointer beyond the block
      .Pointer(0, kExifOffset, exif)
      .Pointer(0, kGpsInfo, gps)
      .Ascii(0, kMake, "After");
  // 2 + 12 * 8192 = 98306 bytes, more than the 64 KiB a JPEG segment can hold, so the directory is
  // refused before its first entry.
  t.CountOverride(exif, 0x2000);  // 2 + 12n exceeds the segment
  // The GPS count passes the size test but its entries run off the end.
  t.Ascii(gps, kGpsLatitudeRef, "N");
  // The count stands for about as many bytes as the whole block, but this directory starts well
  // inside the block, so its entries must run out. The size is taken after the latitude entry was
  // added, since that entry makes the block longer.
  t.CountOverride(gps, static_cast<std::uint16_t>((t.Build().size() + 9) / 12));
  ParseSegment(ExifPayload(t.Build()));
  // The text of a failed child stays set although the parent's walk finished.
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
  // A pointer is followed while its own entry is being handled, so the child's two entries are
  // appended first and the pointer comes last. Code that reads the list by index depends on this
  // order.
  ASSERT_EQ(Info().EntryCount, 3);
  EXPECT_EQ(Info().EntryList[0].Name, "GPSLatitudeRef");
  EXPECT_EQ(Info().EntryList[1].Name, "GPSLatitude");
  EXPECT_EQ(Info().EntryList[2].Name, "GPSInfo");
  EXPECT_EQ(Info().EntryList[1].ValueType, kRational);
  // Degrees, minutes and seconds are three rationals of 8 bytes each.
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
  // Each count of 1 shows that its directory was entered once, however many pointers lead to it.
  EXPECT_EQ(CountNamed(Info(), "Model"), 1);
  EXPECT_EQ(CountNamed(Info(), "Make"), 1);
  EXPECT_EQ(CountNamed(Info(), "GPSLatitudeRef"), 1);
  // Declining to enter a directory again is no failure: it leaves no status text.
  EXPECT_EQ(Data.StatusText, "");
}

TEST_F(ReaderTest, NestingDepthIsCapped) {
  // A chain of 12 directories, each pointing to the next: real files nest
  // three or four deep, so the walk stops at eight.
  TiffBuilder t;
  std::vector<int> ids{0};
  for (int i = 1; i < 12; ++i) ids.push_back(t.AddIfd());
  for (int i = 0; i < 12; ++i) {
    // The text is written before the pointer, so each level is kept before the walk goes down, and
    // the levels appear in rising order.
    t.Ascii(ids[i], 0x010E, "level " + std::to_string(i));
    if (i + 1 < 12) t.Pointer(ids[i], kExifOffset, ids[i + 1]);
  }
  ParseSegment(ExifPayload(t.Build()));
  std::vector<std::string> seen;
  for (int i = 0; i < Info().EntryCount; ++i)
    if (Info().EntryList[i].Name == "ImageDescription")
      seen.push_back(Info().EntryList[i].DisplayText);
  // The main directory counts as the first of the eight, so levels 0 to 7 are read and 8 to 11 are
  // left out.
  EXPECT_EQ(seen, (std::vector<std::string>{"level 0", "level 1", "level 2", "level 3", "level 4",
                                            "level 5", "level 6", "level 7"}));
}

// One read mode and what it must produce: listing text, kept entries, and the facts held as text,
// such as the make and the date.
struct ModeCase {
  std::int32_t Mode;
  bool Listing, Kept, TextFacts;
};

TEST_F(ReaderTest, ReadModeSelectsTheWork) {
  // Modes 2 and 4 split the work: 2 builds the listing and the text facts without keeping entries,
  // 4 keeps entries without either. 255 does both, 0 and 1 neither.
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
  // Here the mode is set on the reader and has to reach the image facts through Load, not through
  // an argument of ParseSegment.
  EXPECT_EQ(Data.ExifInfo->ReadMode, 2);
  EXPECT_EQ(Data.ExifInfo->EntryCount, 0);
  EXPECT_EQ(Data.ExifInfo->DateTimeText, "2003:12:14 11:00:00");
}

TEST_F(ReaderTest, AValueItsRendererCannotReadKeepsItsTextAndTheWalkGoesOn) {
  TiffBuilder t;
  t.Short(0, 0x9209, {1, 0}).Ascii(0, kMake, "After");  // Flash with two components
  ParseSegment(ExifPayload(t.Build()));
  // Without a rendering, the text stays as the plain components joined by a comma.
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
  // ValueOffset counts from the TIFF header, while positions in this reader are 9 higher, as
  // offset 8 is position 17.
  EXPECT_EQ(Info().MakerNoteOffset, std::int32_t(t.ValueOffset(exif, 0)) + 9);
  EXPECT_EQ(Info().DateTimeText, "x");  // the walk went on after the maker note
  // The facts refer to the same storage as the reader's block, not to a copy, so positions such as
  // MakerNoteOffset hold for both.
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
  // 24 entries leave one of the 25 slots spare. The 25th would use it up, so the list grows to 50
  // at that append.
  EXPECT_EQ(info.EntryCapacity, 25);
  EXPECT_EQ(info.AppendEntry(e), 24);
  EXPECT_EQ(info.EntryCapacity, 50);
  // The vector is as long as the capacity, not the count: loops over the entries must stop at
  // EntryCount, or they run into blank slots.
  EXPECT_EQ(int(info.EntryList.size()), info.EntryCapacity);
}

TEST(EntryList, LookupsByNameIgnoreAsciiCaseAndFindTheFirst) {
  TImageInfo info(nullptr, 255);
  const ByteWriter le(false);
  auto add = [&](const char* name, std::uint16_t type, std::string raw, const char* text) {
    TTagEntry e;
    // Any tag but zero will do, since AppendEntry drops tag 0.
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
  // Names are compared in full: the trailing blank is not trimmed.
  EXPECT_EQ(info.FindEntryIndex("DateTimeOriginal "), -1);
  EXPECT_EQ(info.FindEntryIndex("caf\xC9"), 5);
  EXPECT_EQ(info.FindEntryIndex("CAF\xE9"), -1);  // only ASCII letters fold
  EXPECT_EQ(info.FindEntryText("nothing"), "");

  EXPECT_EQ(info.EntryByName("nothing").Tag, 0);
  // A missing name gives 0, the same as a stored zero; the Tag of EntryByName tells the two apart.
  EXPECT_EQ(info.NumberByName("nothing"), 0);
  EXPECT_DOUBLE_EQ(info.NumberByName("half"), 2.5);
  EXPECT_EQ(info.IntegerByName("half"), 2);  // halves to even
  // 3 / 2 = 1.5 rounds up to 2 and 5 / 2 = 2.5 down to 2, since the even neighbour wins in both.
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
    // With tag 0 the entry would read as "not found" and would not have been appended.
    EXPECT_NE(e.Tag, 0);
    EXPECT_EQ(e.Kind, 1);
    EXPECT_EQ(e.ValueType, 2);
    EXPECT_EQ(e.Name, "LensType");
    EXPECT_EQ(e.Description, "LensType");
    EXPECT_EQ(e.DisplayText, "Zoom 7-21mm");
    EXPECT_EQ(e.RawValue, "Zoom 7-21mm");
    // The size is that of the text, 11 bytes, with no terminating zero counted.
    EXPECT_EQ(e.Size, 11);
  }
}

// ---------------------------------------------------------------------------
// Facts and date/time

struct DateCase {
  const char* Label;
  std::vector<std::pair<std::uint16_t, std::string>> Ifd0;  // ASCII values, with NUL added
  std::vector<std::pair<std::uint16_t, std::string>> Exif;
  // Puts the pointer ahead of the IFD0 values, so that the Exif directory is handled before them.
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
    // The builder keeps the order of these calls, and that order decides the date. With the
    // pointer first, 2002 is stored from the Exif directory and then replaced by the 2001 of IFD0.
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
  // The note is 14 bytes long, a count of 2 bytes and one entry of 12, and has no link to a next
  // directory.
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
  // The Exif directory is reached through the last IFD0 entry, so its sizes replace the 4000 and
  // 3000 stored before.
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
  // The results compare diagonals. 3264 x 2448 pixels have a diagonal of 4080; at 8250 per inch
  // that is 12.56 mm. The 36 x 24 mm frame has 43.27 mm, so 5.8 mm becomes about 5.8 * 3.444 =
  // 19.98. Per centimetre the sensor diagonal is 4.945 mm, which gives 50.74.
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
      // The camera's own value keeps its SHORT type, so it was not replaced by a derived one.
      EXPECT_EQ(e.ValueType, c.Recorded ? kShort : 0);
      continue;
    }
    EXPECT_EQ(e.Tag, kFocalLengthIn35mmFilm);
    EXPECT_EQ(e.DisplayText, c.Expected);
    EXPECT_EQ(e.ValueType, kSRational);
    EXPECT_EQ(e.FormatText, "%s mm");
    // A derived entry has no bytes in the file, hence an empty raw value and size 0. Code that
    // needs the number must use the display text.
    EXPECT_EQ(e.RawValue, "");
    EXPECT_EQ(e.Size, 0);
    // The derived line comes last in the listing, and without the unit, which is held in
    // FormatText alone.
    EXPECT_TRUE(
        Info().Listing.ends_with("\r\nFocal Length in 35mm Film = " + std::string(c.Expected)));
  }
  Data.Context.DecimalSeparator = ",";
  TiffBuilder t;
  // Here everything lies in IFD0 and the size comes from ImageWidth and ImageLength, so the
  // derivation needs no Exif directory. The result is the 19.98 from above with the chosen
  // separator.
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
