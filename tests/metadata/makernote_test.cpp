// The maker-note decoder: layout choice by make, the walk over the maker
// note's directory, value placement, listing lines, entries and failures.
#include "MakerNote.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "MakerNoteFixture.h"
#include "Rendering.h"

namespace {

using namespace makernotetest;
using ::testing::HasSubstr;

const ByteWriter LE(false);
const ByteWriter BE(true);

// Headers of the maker notes, up to their entry count.
const std::string NikonType3Header = std::string("Nikon\0\x02\x10\0\0II*\0\x08\0\0\0", 18);
const std::string NikonType1Header = std::string("Nikon\0\x01\0", 8);
const std::string OlympusHeader = std::string("OLYMP\0\x01\0", 8);

std::string NikonType3Note() {
  return BuildNote(LE, NikonType3Header, {ShortEntry(LE, 0x0002, {0, 200})}, -10);
}
std::string NikonType1Note() {
  return BuildNote(LE, NikonType1Header, {ShortEntry(LE, 0x0004, {1})}, 0);
}
std::string NikonPlainNote() {
  return BuildNote(LE, "", {ShortEntry(LE, 0x0003, {7})}, 0);
}
const char NikonType3Line[] = "\r\nISO Speed = 0, 200";
const char NikonType1Line[] = "\r\nColorMode = Color";
const char NikonPlainLine[] = "\r\nColor Mode = 7";

struct MakeCase {
  const char* Make;
  std::string Note;
  const char* Line;
  std::size_t Kept = 1;
};

// Each maker's notes, built in its own layout with one entry that only its
// table names that way: a wrong table or entry-count position shows.
TEST(MakerNoteLayout, EachMakeReadsItsOwnLayout) {
  const MakeCase cases[] = {
      {"NIKON CORPORATION", NikonPlainNote(), NikonPlainLine},
      {"nIkOn", NikonPlainNote(), NikonPlainLine},
      {"OLYMPUS OPTICAL CO.,LTD", BuildNote(LE, OlympusHeader, {ShortEntry(LE, 0x0201, {3})}, 0),
       "\r\nJpegQual = SHQ"},
      {"CASIO", BuildNote(LE, "", {ShortEntry(LE, 0x0002, {3})}, 0), "\r\nQuality = Fine"},
      {"CASIO COMPUTER CO.,LTD.",
       BuildNote(LE, std::string("QVC\0\0\0", 6), {ShortEntry(LE, 0x0008, {2})}, 0),
       "\r\nQuality = Super Fine"},
      {"FUJIFILM", BuildNote(LE, "FUJIFILM" + LE.Long(12), {ShortEntry(LE, 0x1001, {3})}, 0),
       "\r\nSharpness = Normal"},
      {"Canon", BuildNote(LE, "", {{0x0008, kLong, 1, LE.Long(1234567)}}, 0),
       "\r\nImageNumber = 1234567"},
      {"SEIKO EPSON CORP.",
       BuildNote(LE, std::string("EPSON\0\x01\0", 8), {ShortEntry(LE, 0x0202, {1})}, 0),
       "\r\nMacro = 1"},
      {"SANYO Electric Co.,Ltd.",
       BuildNote(LE, std::string("SANYO\0\x01\0", 8), {ShortEntry(LE, 0x0201, {2})}, 0),
       "\r\nJpegQuality = 2"},
      {"Minolta Co., Ltd.", BuildNote(LE, "", {{0x0000, kUndefined, 4, "MLT0"}}, 0),
       "\r\nModelID = \"MLT0\"", 0},  // listed; an entry of tag 0 is never kept
  };
  for (const MakeCase& c : cases) {
    SCOPED_TRACE(c.Make);
    Scene s;
    s.Make = c.Make;
    s.Note = c.Note;
    const Decoded d = s.Run();
    EXPECT_TRUE(d.Recognised);
    EXPECT_EQ(d.Listing, c.Line);
    EXPECT_EQ(d.Status, "before");
    EXPECT_EQ(d.Entries.size(), c.Kept);
    EXPECT_TRUE(d.BlockRestored);
  }
}

TEST(MakerNoteLayout, OtherMakesAreNotRead) {
  for (const char* make : {"NIKO", "", "PENTAX Corporation", " NIKON", "Leica"}) {
    SCOPED_TRACE(make);
    Scene s;
    s.Make = make;
    s.Note = NikonPlainNote();
    const Decoded d = s.Run();
    EXPECT_FALSE(d.Recognised);
    EXPECT_EQ(d.Listing, "");
    EXPECT_TRUE(d.Entries.empty());
    EXPECT_EQ(d.Status, "before");
  }
}

enum class NikonForm { Type3, Type1, Plain };

struct NikonCase {
  const char* Version;
  bool FromTiff;
  const char* Model;
  NikonForm Form;
};

// Newer notes by the EXIF version compared as text, or, for a file read as
// TIFF without a version, by a D right after the model's first blank; else
// by the "Nikon" signature.
TEST(MakerNoteLayout, NikonFormFollowsVersionModelAndSignature) {
  const NikonCase cases[] = {
      {"0220", false, "", NikonForm::Type3},
      {"0221", false, "", NikonForm::Type3},
      {"1", false, "", NikonForm::Type3},      // as text, "1" is after "0210"
      {"02101", false, "", NikonForm::Type3},  // longer with the same start
      {"0210", false, "", NikonForm::Type1},
      {"0200", false, "", NikonForm::Type1},
      {"021", false, "", NikonForm::Plain},
      {"0200", false, "", NikonForm::Plain},
      {"", true, "NIKON D1X", NikonForm::Type3},
      {"", true, "D100", NikonForm::Type3},
      {"", true, "NIKON E5700", NikonForm::Type1},
      {"", true, "E995", NikonForm::Plain},
      {"", true, "NIKON ", NikonForm::Plain},
      {"", false, "NIKON D70", NikonForm::Plain},
      {"0210", true, "NIKON D70", NikonForm::Plain},
  };
  for (const NikonCase& c : cases) {
    SCOPED_TRACE(std::string(c.Version) + " / " + c.Model + (c.FromTiff ? " / TIFF" : ""));
    Scene s;
    s.Make = "NIKON";
    s.Version = c.Version;
    s.FromTiff = c.FromTiff;
    s.Model = c.Model;
    s.Note = c.Form == NikonForm::Type3   ? NikonType3Note()
             : c.Form == NikonForm::Type1 ? NikonType1Note()
                                          : NikonPlainNote();
    const Decoded d = s.Run();
    EXPECT_TRUE(d.Recognised);
    EXPECT_EQ(d.Listing, c.Form == NikonForm::Type3   ? NikonType3Line
                         : c.Form == NikonForm::Type1 ? NikonType1Line
                                                      : NikonPlainLine);
    EXPECT_EQ(d.Status, "before");
  }
}

// A version after 0210 wins over the "Nikon" signature: the type 1 note read
// with the newer layout finds its count where the signature's bytes are.
TEST(MakerNoteLayout, NikonNewerVersionIgnoresTheSignature) {
  Scene s;
  s.Make = "NIKON";
  s.Version = "0220";
  s.Note = NikonType1Note();
  EXPECT_NE(s.Run().Listing, NikonType1Line);
}

TEST(MakerNoteLayout, FujifilmIsReadLittleEndianInABigEndianBlock) {
  Scene s;
  s.Make = "FUJIFILM";
  s.BigEndian = true;
  // Offsets count from the maker note's first byte.
  s.Note = BuildNote(LE, "FUJIFILM" + LE.Long(12),
                     {AsciiEntry(0x1000, "NORMAL "), ShortEntry(LE, 0x1001, {3})}, 0);
  Decoded d = s.Run();
  EXPECT_EQ(d.Listing, "\r\nQuality = \"NORMAL \"\r\nSharpness = Normal");
  EXPECT_TRUE(d.BigEndianAfter);

  // Also when the walk fails.
  s.Note = BuildNote(LE, "FUJIFILM" + LE.Long(12), {ShortEntry(LE, 0x1001, {3})}, 0, 2);
  d = s.Run();
  EXPECT_EQ(d.Listing, "\r\nSharpness = Normal");
  EXPECT_THAT(d.Status, HasSubstr("Error Detected = "));
  EXPECT_TRUE(d.BigEndianAfter);
}

TEST(MakerNoteLayout, BigEndianNotesInABigEndianBlock) {
  Scene s;
  s.Make = "OLYMPUS";
  s.BigEndian = true;
  s.Note = BuildNote(BE, OlympusHeader, {ShortEntry(BE, 0x0201, {2}), AsciiEntry(0x0207, "SX751")},
                     s.NoteOffset);
  EXPECT_EQ(s.Run().Listing, "\r\nJpegQual = HQ\r\nFirmware = \"SX751\"");
}

// The newer Olympus form: "OLYMPUS\0", the note's own byte order and a
// version, the directory at byte 12 and offsets counted from the note's
// start, whatever the EXIF block's order.
TEST(MakerNoteLayout, NewerOlympusNotesInTheirOwnOrder) {
  for (bool blockBigEndian : {false, true}) {
    for (bool noteBigEndian : {false, true}) {
      SCOPED_TRACE(std::string(blockBigEndian ? "MM" : "II") + " block, " +
                   (noteBigEndian ? "MM" : "II") + " note");
      const ByteWriter& w = noteBigEndian ? BE : LE;
      const std::string header =
          std::string("OLYMPUS\0", 8) + (noteBigEndian ? "MM" : "II") + std::string("\x03\0", 2);
      Scene s;
      s.Make = "OLYMPUS IMAGING CORP.  ";
      s.BigEndian = blockBigEndian;
      s.Note = BuildNote(w, header, {ShortEntry(w, 0x0201, {3}), AsciiEntry(0x0207, "SX751")}, 0);
      const Decoded d = s.Run();
      EXPECT_TRUE(d.Recognised);
      EXPECT_EQ(d.Listing, "\r\nJpegQual = SHQ\r\nFirmware = \"SX751\"");
      EXPECT_THAT(d.Status, ::testing::Not(HasSubstr("Error Detected")));
    }
  }
}

// Values of more than four bytes: inside the maker note at the offset its
// layout counts, else at that TIFF offset of the EXIF block, never outside
// the block.
TEST(MakerNoteWalk, ValuesInsideAndOutsideTheMakerNote) {
  for (bool fromTiff : {false, true}) {
    SCOPED_TRACE(fromTiff ? "TIFF buffer" : "JPEG segment");
    Scene s;
    s.Make = "OLYMPUS";
    s.FromTiff = fromTiff;
    s.After = std::string("OUTSIDE\0tail", 12);
    // The maker note will be 8 + 2 + 3 * 12 + 4 + 8 bytes long.
    const std::uint32_t noteEnd = s.NoteOffset + 58;
    s.Note = BuildNote(LE, OlympusHeader,
                       {AsciiEntry(0x0207, "FW 1.00"),  // ends at the maker note's last byte
                        {0x0209, kAscii, 8, "", noteEnd},
                        {0x101A, kAscii, 8, "", noteEnd - 7}},
                       s.NoteOffset);
    ASSERT_EQ(s.Note.size(), 58u);
    // The block's copy differs, so that the test tells where a value came
    // from.
    std::string inBlock = s.Note;
    inBlock.replace(50, 2, "fw");
    s.NoteInBlock = inBlock;
    const Decoded d = s.Run();
    EXPECT_EQ(d.Listing,
              "\r\nFirmware = \"FW 1.00\"\r\nCamera ID = \"OUTSIDE\"\r\nSerialNumber = "
              "\"w 1.00\"");
    ASSERT_EQ(d.Entries.size(), 3u);
    EXPECT_EQ(d.Entries[0].RawValue, std::string("FW 1.00\0", 8));
    EXPECT_EQ(d.Entries[1].RawValue, std::string("OUTSIDE\0", 8));
    // One byte past the maker note: all eight come from the block.
    EXPECT_EQ(d.Entries[2].RawValue, std::string("w 1.00\0", 7) + "O");
  }
}

TEST(MakerNoteWalk, ValuesReachingPastTheBlockAreCutOrEmpty) {
  Scene s;
  s.Make = "Canon";
  s.After = "xyz";
  const std::uint32_t blockEnd = s.NoteOffset + 2 + 4 * 12 + 4 + 3;
  s.Note = BuildNote(LE, "",
                     {{0x0006, kAscii, 8, "", blockEnd - 3},
                      {0x0007, kAscii, 8, "", blockEnd},
                      {0x0009, kAscii, 8, "", 0xFFFFFFF0u},
                      {0x000C, kLong, 0x40000000u, "", 4}},
                     s.NoteOffset);
  const Decoded d = s.Run();
  ASSERT_EQ(d.Entries.size(), 4u);
  EXPECT_EQ(d.Entries[0].RawValue, "xyz");
  EXPECT_EQ(d.Entries[1].RawValue, "");
  EXPECT_EQ(d.Entries[2].RawValue, "");
  // A count of 2^30 LONGs is not allocated: what the block holds is copied.
  EXPECT_EQ(d.Entries[3].RawValue.size(), s.Tiff().size() - 4);
  EXPECT_THAT(d.Listing, HasSubstr("\r\nImageType = \"xyz\"\r\nFirmwareVersion = \"\"\r\n"
                                   "OwnerName = \"\"\r\nCameraSerialNumber = "));
  EXPECT_EQ(d.Status, "before");
}

TEST(MakerNoteWalk, NikonType3OffsetsCountFromItsTiffHeader) {
  Scene s;
  s.Make = "NIKON";
  s.Version = "0221";
  s.Note =
      BuildNote(LE, NikonType3Header,
                {AsciiEntry(0x0004, "FINE   "),
                 {0x0084, kRational, 4, Rationals(LE, {{180, 10}, {700, 10}, {35, 10}, {45, 10}})}},
                -10);
  EXPECT_EQ(s.Run().Listing,
            "\r\nQuality = \"FINE   \"\r\nLens information = 18.0-70.0(mm)  F3.5-F4.5");
}

// Skip rows give nothing; an unknown tag gives a line and no entry; the first
// row of a table is found like any other.
TEST(MakerNoteWalk, SkipRowsUnknownTagsAndEntries) {
  Scene s;
  s.Make = "OLYMPUS";
  s.Note = BuildNote(LE, OlympusHeader,
                     {ShortEntry(LE, 0x0203, {1}),
                      {0x0200, kLong, 3, LE.Long(0) + LE.Long(1) + LE.Long(0)},
                      ShortEntry(LE, 0x0F00, {1}),
                      ShortEntry(LE, 0x9999, {5})},
                     s.NoteOffset);
  const Decoded d = s.Run();
  EXPECT_EQ(d.Listing, "\r\nSpecialMode = 0, 1, 0\r\nUnknown = 5");
  ASSERT_EQ(d.Entries.size(), 1u);
  const TTagEntry& e = d.Entries[0];
  EXPECT_EQ(e.Tag, 0x0200);
  EXPECT_EQ(e.Name, "SpecialMode");
  EXPECT_EQ(e.Description, "SpecialMode");
  EXPECT_EQ(e.DisplayText, "0, 1, 0");
  EXPECT_EQ(e.RawValue, LE.Long(0) + LE.Long(1) + LE.Long(0));
  EXPECT_EQ(e.ValueType, kLong);
  EXPECT_EQ(e.Kind, 1);
  EXPECT_EQ(e.RawOffset, 0);
  EXPECT_EQ(e.Size, 0);

  // "skip" in any case; "??" is a name like any other.
  Scene seiko;
  seiko.Make = "SEIKO EPSON CORP.";
  seiko.Note = BuildNote(LE, std::string("EPSON\0\x01\0", 8),
                         {ShortEntry(LE, 0x0F00, {1}), ShortEntry(LE, 0x0300, {2})}, 0);
  EXPECT_EQ(seiko.Run().Listing, "\r\n?? = 2");
}

TEST(MakerNoteWalk, ReadModeDecidesWhatIsProduced) {
  struct {
    std::int32_t Mode;
    bool Listed;
    bool Kept;
  } cases[] = {{255, true, true}, {4, true, true}, {2, false, false}, {0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    Scene s;
    s.Make = "Canon";
    s.Mode = c.Mode;
    s.Note = BuildNote(
        LE, "", {{0x0008, kLong, 1, LE.Long(7)}, ShortEntry(LE, 0x0001, {4, 1, 2, 0, 1})}, 0);
    const Decoded d = s.Run();
    EXPECT_EQ(!d.Listing.empty(), c.Listed);
    EXPECT_EQ(!d.Entries.empty(), c.Kept);
    EXPECT_EQ(d.Status, "before");
  }
}

// A count that runs past the maker note ends the walk at the first entry that
// does not fit; what came before stays.
TEST(MakerNoteWalk, CountRunningOutsideTheMakerNote) {
  Scene s;
  s.Make = "OLYMPUS";
  s.Note = BuildNote(LE, OlympusHeader, {ShortEntry(LE, 0x0201, {1}), ShortEntry(LE, 0x0202, {1})},
                     0, 3);
  const Decoded d = s.Run();
  EXPECT_EQ(d.Listing, "\r\nJpegQual = SQ\r\nMacro = Macro;");
  EXPECT_EQ(d.Entries.size(), 2u);
  EXPECT_EQ(d.Status,
            "Error Detected = read of 12 bytes at maker-note byte 34 is outside the maker "
            "note's 38 bytes");
  EXPECT_TRUE(d.BlockRestored);

  // The count itself out of reach.
  s.Note = std::string("OLYMP\0\x01\0\x01", 9);
  EXPECT_EQ(s.Run().Status,
            "Error Detected = read of 2 bytes at maker-note byte 8 is outside the maker note's "
            "9 bytes");
  // A large count on a short maker note reads only what is there.
  s.Note = BuildNote(LE, OlympusHeader, {ShortEntry(LE, 0x0201, {1})}, 0, 0xFFFF);
  EXPECT_EQ(s.Run().Listing, "\r\nJpegQual = SQ");
}

TEST(MakerNoteWalk, EntryCountZeroAddsNothing) {
  Scene s;
  s.Make = "Canon";
  s.Note = LE.Word(0) + LE.Long(0);
  const Decoded d = s.Run();
  EXPECT_TRUE(d.Recognised);
  EXPECT_EQ(d.Listing, "");
  EXPECT_TRUE(d.Entries.empty());
  EXPECT_EQ(d.Status, "before");
}

// ASCII up to its first zero byte, UNDEFINED whole, numbers through the
// row's list as stored, and the shown text at most 50 characters.
TEST(MakerNoteWalk, RenderedTexts) {
  Scene s;
  s.Make = "OLYMPUS";
  s.Note = BuildNote(LE, OlympusHeader,
                     {ShortEntry(LE, 0x0202, {1}),
                      ShortEntry(LE, 0x0202, {0}),
                      {0x0208, kUndefined, 5, std::string("AB\0CD", 5)},
                      {0x0209, kAscii, 6, std::string("OLY\0XX", 6)},
                      {0x101A, kAscii, 61, std::string(60, 'x') + '\0'},
                      {0x1004, 13, 1, LE.Word(1)},
                      {0x1006, kFloat, 1, LE.Long(0x3F800000)}},
                     s.NoteOffset);
  EXPECT_EQ(s.Run().Listing,
            "\r\nMacro = Macro;\r\nMacro = \r\nPicture Info = \"AB.CD\""
            "\r\nCamera ID = \"OLY\"\r\nSerialNumber = \"" +
                std::string(49, 'x') + "\r\nFlash Mode = 0\r\nBracket = -9999.99");

  Scene nikon;
  nikon.Make = "NIKON";
  nikon.Note = BuildNote(
      LE, NikonType1Header,
      {ShortEntry(LE, 0x0003, {6}), ShortEntry(LE, 0x0003, {10}), ShortEntry(LE, 0x0003, {12})}, 0);
  EXPECT_EQ(nikon.Run().Listing,
            "\r\nQuality = SXGA Fine10:2 Mpixel Basic\r\nQuality = \r\nQuality = 2 Mpixel Fine");
}

TEST(MakerNoteWalk, WithoutRenderersListsAndRenderersAreLeftOut) {
  Scene s;
  s.UseRenderers = false;
  s.Make = "NIKON";
  s.Version = "0220";
  s.Note = BuildNote(LE, NikonType3Header, {AsciiEntry(0x008D, "MODE2")}, -10);
  const std::string type3 = s.Run().Listing;
  s.Version = "";
  s.Note = NikonType1Note();
  const std::string type1 = s.Run().Listing;
  EXPECT_EQ(type3, "\r\nColor Mode = \"MODE2\"");
  EXPECT_EQ(type1, "\r\nColorMode = 1");
}

TEST(MakerNoteWalk, DetailedListing) {
  Scene s;
  s.ListingDetail = 1;
  s.Make = "Canon";
  s.Note = BuildNote(
      LE, "", {ShortEntry(LE, 0x0008, {3}), ShortEntry(LE, 0x0004, {0, 0, 0, 0, 0, 0, 0, 1})},
      s.NoteOffset);
  const std::string listing = s.Run().Listing;
  EXPECT_EQ(listing,
            "\r\ntag[$0008]: ImageNumber = 3 [size: 2] [raw: 03 00 ] [start: 11]"
            "\r\ntag[$0004]: ExposureInfo2 =  [size: 16] [raw: 00 00 00 00 00 00 00 00 00 00 00 "
            "00 00 00 01 00 ] [start: 31]\r\nWhite balance = Sunny");
}

// A renderer's lines come first, then the entry's own line with the whole
// list; each setting is also an entry of its own.
TEST(MakerNoteWalk, CanonRenderersWriteLinesAndEntries) {
  Scene s;
  s.Make = "Canon";
  std::vector<std::uint16_t> shot(19, 0);
  shot[7] = 2;
  shot[15] = 65504;
  shot[18] = 350;
  std::string shotBytes;
  for (auto v : shot) shotBytes += LE.Word(v);
  s.Note =
      BuildNote(LE, "", {{0x0004, kShort, 19, shotBytes}, ShortEntry(LE, 0x000F, {6, 257, 1025})},
                s.NoteOffset);
  const Decoded d = s.Run();
  EXPECT_EQ(d.Listing,
            "\r\nWhite balance = Cloudy\r\nSequence Number =  0\r\nOpticalZoom Step =  0"
            "\r\nAF point =  0\r\nFlash bias = -1 EV\r\nDistance =  350"
            "\r\nExposureInfo2 = 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 65504, 0, 0, 350"
            "\r\nNoise Reduction =  On\r\nExposure Level = 1/3 stop"
            "\r\nCustomFunctions = 6, 257, 1025");
  std::vector<std::string> names;
  for (const TTagEntry& e : d.Entries) names.push_back(e.Name);
  EXPECT_THAT(names,
              ::testing::ElementsAre("White balance", "Sequence Number", "OpticalZoom Step",
                                     "AF point", "Flash bias", "Distance", "ExposureInfo2",
                                     "Noise Reduction", "Exposure Level", "CustomFunctions"));
  EXPECT_EQ(d.Entries[4].DisplayText, "-1 EV");
  EXPECT_EQ(d.Entries[4].RawValue, "-1 EV");
  EXPECT_EQ(d.Entries[4].ValueType, 2);
  EXPECT_EQ(d.Entries[6].DisplayText,
            "\r\nWhite balance = Cloudy\r\nSequence Number =  0\r\nOpticalZoom Step =  0"
            "\r\nAF point =  0\r\nFlash bias = -1 EV\r\nDistance =  350");
}

std::string ThrowingRenderer(TReadContext&, const std::string&) {
  throw std::runtime_error("renderer broke");
}

TEST(MakerNoteWalk, AFailingRendererEndsTheWalk) {
  TTagEntry plain;
  plain.Tag = 1;
  plain.Name = plain.Description = "First";
  TTagEntry broken = plain;
  broken.Tag = 2;
  broken.Name = broken.Description = "Second";
  broken.Renderer = ThrowingRenderer;
  const TTagEntry table[] = {plain, broken};

  const std::string note = BuildNote(
      LE, "", {ShortEntry(LE, 1, {5}), ShortEntry(LE, 2, {6}), ShortEntry(LE, 1, {7})}, 0);
  const std::string exifBlock = "exif block";
  TimgData container(255);
  TImageInfo image(&container, 255);
  image.Block = exifBlock;
  image.WalkMakerNote(note, table, 9, TOffsetRule{true, 0}, 0);
  EXPECT_EQ(image.MakerNoteListing, "\r\nFirst = 5");
  EXPECT_EQ(image.EntryCount, 1);
  EXPECT_EQ(container.StatusText, "Error Detected = renderer broke");
  EXPECT_EQ(image.Block.data(), exifBlock.data());
}

// Whole files through the reader: the maker note found by the directory
// walk, its entries kept before the MakerNote entry itself.
TEST(MakerNoteFile, OlympusNoteInAJpeg) {
  using namespace exiftest;
  const std::string make = "OLYMPUS OPTICAL CO.,LTD";
  auto build = [&](const std::string& note) {
    TiffBuilder t;
    const int exif = t.AddIfd();
    t.Ascii(0, kMake, make).Pointer(0, kExifOffset, exif).Undefined(exif, kMakerNote, note);
    return t;
  };
  auto note = [&](std::uint32_t m, std::uint32_t makeOffset) {
    return BuildNote(LE, OlympusHeader,
                     {ShortEntry(LE, 0x0201, {3}),
                      AsciiEntry(0x0207, "FW 2.0"),
                      {0x0209, kAscii, std::uint32_t(make.size() + 1), "", makeOffset}},
                     m);
  };
  const TiffBuilder draft = build(note(0, 0));
  const std::string tiff = build(note(draft.ValueOffset(1, 0), draft.ValueOffset(0, 0))).Build();

  TempDir dir;
  const std::string path = dir.Write("olympus.jpg", JpegBuilder().App1Exif(tiff).Sos().Result());
  TimgData data(255);
  ASSERT_TRUE(data.LoadMetadata(path));
  ASSERT_TRUE(data.ExifInfo);
  EXPECT_EQ(data.ExifInfo->MakerNoteListing,
            "\r\nJpegQual = SHQ\r\nFirmware = \"FW 2.0\"\r\nCamera ID = \"" + make + "\"");
  EXPECT_EQ(data.ExifInfo->FindEntryText("JpegQual"), "SHQ");
  EXPECT_LT(data.ExifInfo->FindEntryIndex("CameraID"), data.ExifInfo->FindEntryIndex("MakerNote"));
  EXPECT_EQ(data.StatusText, "<none>");
}

TEST(MakerNoteFile, NikonNoteInATiffFileWithoutVersion) {
  using namespace exiftest;
  TiffBuilder t(true);
  const int exif = t.AddIfd();
  const std::string note =
      BuildNote(BE, std::string("Nikon\0\x02\x10\0\0MM\0*\0\0\0\x08", 18),
                {ShortEntry(BE, 0x0002, {0, 400}), AsciiEntry(0x0004, "RAW    ")}, -10);
  t.Ascii(0, kMake, "NIKON CORPORATION")
      .Ascii(0, kModel, "NIKON D1X")
      .Pointer(0, kExifOffset, exif)
      .Undefined(exif, kMakerNote, note);

  TempDir dir;
  const std::string path = dir.Write("nikon.nef", t.Build());
  TimgData data(255);
  ASSERT_TRUE(data.LoadMetadata(path));
  ASSERT_TRUE(data.ExifInfo);
  EXPECT_EQ(data.ExifInfo->MakerNoteListing, "\r\nISO Speed = 0, 400\r\nQuality = \"RAW    \"");
}

}  // namespace
