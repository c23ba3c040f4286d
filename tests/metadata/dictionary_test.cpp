/*
 * Pins the contents of the EXIF and GPS tag tables and the behaviour of the functions that search
 * them or derive text from a tag name. Table tests read rows directly; lookup tests go through
 * FindTagEntry, where kind 1 selects the EXIF table and kind 2 the GPS table, or through
 * FindExifTagIndex and TagIndex, which return row positions or -1. Several expectations are
 * literal row numbers and counts, so inserting, moving or removing a row means updating them
 * together.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Rendering.h"
#include "TagTables.h"

namespace {

TEST(TagTables, RowCountsOrderAndDefaultRow) {
  ASSERT_EQ(std::size(ExifTagTable), 268u);
  ASSERT_EQ(std::size(GpsTagTable), 31u);
  // The older rows and the EXIF 2.31/2.32 rows after them each ascend.
  for (int i = 1; i < ExifTagRows - 1; ++i)
    if (i != 250) {
      // Row 250 is skipped as the right-hand row because it starts the second ascending run, after
      // 0xA420 closes the first. The loop also stops before the last row, whose tag 0 could not
      // follow a larger one.
      EXPECT_LT(ExifTagTable[i - 1].Tag, ExifTagTable[i].Tag) << "row " << i;
    }
  EXPECT_EQ(ExifTagTable[0].Tag, 0x0001);
  EXPECT_EQ(ExifTagTable[249].Tag, 0xA420);
  EXPECT_EQ(ExifTagTable[249].Name, "ImageUniqueID");
  EXPECT_EQ(ExifTagTable[250].Name, "SensitivityType");
  EXPECT_EQ(ExifTagTable[266].Name, "CompositeImage");
  // Comparing addresses proves that the default entry is the table's own last row, not a copy, so
  // a search of the named rows has to stop one short of the end.
  EXPECT_EQ(&DefaultTagEntry, &ExifTagTable[267]);
  EXPECT_EQ(DefaultTagEntry.Tag, 0);
  EXPECT_EQ(DefaultTagEntry.Name, "Unknown");
  for (int i = 0; i < GpsTagRows; ++i) EXPECT_EQ(GpsTagTable[i].Tag, i) << "GPS row " << i;
  EXPECT_EQ(GpsTagTable[0].Name, "GPSVersionID");
  EXPECT_EQ(GpsTagTable[30].Name, "GPSDifferential");
}

TEST(TagTables, RowsCarryOnlyTableColumns) {
  std::vector<const TTagEntry*> rows;
  for (const TTagEntry& r : ExifTagTable) rows.push_back(&r);
  for (const TTagEntry& r : GpsTagTable) rows.push_back(&r);
  for (const TTagEntry* r : rows) {
    SCOPED_TRACE(r->Name);
    EXPECT_FALSE(r->Name.empty());
    // Kind stays 0 even in the GPS rows: the kind given to FindTagEntry picks a table and is not
    // matched against this field.
    EXPECT_EQ(r->Kind, 0);
    EXPECT_EQ(r->ValueType, 0);
    EXPECT_EQ(r->RecordNumber, 0);
    EXPECT_TRUE(r->DisplayText.empty());
    EXPECT_TRUE(r->RawValue.empty());
    EXPECT_EQ(r->RawOffset, 0);
    EXPECT_EQ(r->Size, 0);
  }
}

// Thirteen names stand under two tag numbers; no tag number stands twice.
TEST(TagTables, DuplicatedNamesAreExactlyTheThirteen) {
  std::map<std::string, std::vector<std::uint16_t>> byName;
  for (int i = 0; i < ExifTagRows - 1; ++i)
    byName[ExifTagTable[i].Name].push_back(ExifTagTable[i].Tag);
  std::set<std::string> twice;
  for (const auto& [name, tags] : byName) {
    EXPECT_LE(tags.size(), 2u) << name;
    if (tags.size() == 2) {
      twice.insert(name);
      // Lower number first is what lets a name search that stops at its first hit return the lower
      // tag: FlashEnergy stands under 0x920B and then 0xA20B.
      EXPECT_LT(tags[0], tags[1]) << name;
    }
  }
  const std::set<std::string> expected = {"CFAPattern",
                                          "FlashEnergy",
                                          "SpatialFrequencyResponse",
                                          "FocalPlaneXResolution",
                                          "FocalPlaneYResolution",
                                          "FocalPlaneResolutionUnit",
                                          "ImageNumber",
                                          "SecurityClassification",
                                          "ImageHistory",
                                          "SubjectLocation",
                                          "ExposureIndex",
                                          "TIFF/EPStandardID",
                                          "SensingMethod"};
  EXPECT_EQ(twice, expected);
}

TEST(TagTables, ValueColumnsOfNotableRows) {
  const TTagEntry orientation = FindTagEntry(0x0112, 1);
  // The comma or closing quote after each \xB0 ends the hex escape; a hex digit there would be
  // taken into it.
  EXPECT_EQ(orientation.DecodeList,
            "1:Normal,3:Rotated 180\xB0,6:CounterClockwise 90\xB0,8:Clockwise 90\xB0");
  EXPECT_EQ(orientation.DecodeList.size(), 62u);  // the degree sign is one byte
  EXPECT_EQ(FindTagEntry(0x920A, 1).FormatText, "%5.2f mm");
  EXPECT_EQ(FindTagEntry(0x829A, 1).FormatText, "%s sec");
  EXPECT_EQ(FindTagEntry(0xA405, 1).FormatText, "%5.2f mm");
  EXPECT_EQ(
      FindTagEntry(0x9208, 1).DecodeList,
      "0:Unidentified,1:Daylight,2:Fluorescent,3:Tungsten,10:Flash,17:Std A,18:Std B,19:Std C");
  EXPECT_EQ(FindTagEntry(0x0005, 2).DecodeList, "0:Sealevel");

  struct RendererRow {
    std::uint16_t Tag;
    int Kind;
    TRenderer Renderer;
  };
  // The kind is part of each row because numbers repeat across the tables: 0x0002 is GPSLatitude
  // under kind 2 but InteroperabilityVersion under kind 1.
  const RendererRow renderers[] = {
      {0x9101, 1, RenderComponents},    {0x9201, 1, RenderShutterSpeed},
      {0x9209, 1, RenderFlash},         {0x9C9B, 1, RenderWideText},
      {0x9C9F, 1, RenderWideText},      {0x0002, 2, RenderGpsCoordinate},
      {0x0004, 2, RenderGpsCoordinate}, {0x0014, 2, RenderGpsCoordinate},
      {0x0016, 2, RenderGpsCoordinate}, {0x0007, 2, RenderGpsTime},
  };
  for (const auto& r : renderers)
    EXPECT_EQ(FindTagEntry(r.Tag, r.Kind).Renderer, r.Renderer) << r.Tag;
  // Each non-null pointer adds 1. The total of 13 covers the ten rows above and three more, so a
  // renderer added to or dropped from either table changes it.
  int withRenderer = 0;
  for (const TTagEntry& r : ExifTagTable) withRenderer += r.Renderer != nullptr;
  for (const TTagEntry& r : GpsTagTable) withRenderer += r.Renderer != nullptr;
  EXPECT_EQ(withRenderer, 13);
}

TEST(FindTagEntry, LooksUpByKind) {
  struct Case {
    std::uint16_t Tag;
    std::int32_t Kind;
    const char* Name;
    std::uint16_t ExpectedTag;
  };
  // An unknown kind gives the default entry even for a valid tag, and a miss reports tag 0 instead
  // of the number asked for, so a caller that needs that number must keep it.
  const Case cases[] = {
      {0x9003, 1, "DateTimeOriginal", 0x9003},
      {0x0000, 1, "Unknown", 0},  // the default row is not searched
      {0x0000, 2, "GPSVersionID", 0},
      {0x001E, 2, "GPSDifferential", 0x1E},
      {0x001F, 2, "Unknown", 0},
      {0x8825, 2, "Unknown", 0},  // an EXIF tag in a GPS directory is not named
      {0x0002, 1, "InteroperabilityVersion", 2},
      {0x0002, 2, "GPSLatitude", 2},
      {0x9003, 3, "Unknown", 0},
      {0x9003, 0, "Unknown", 0},
      {0x9003, -1, "Unknown", 0},
      {0xFFFF, 1, "Unknown", 0},
      {0xA20B, 1, "FlashEnergy", 0xA20B},
  };
  for (const Case& c : cases) {
    const TTagEntry e = FindTagEntry(c.Tag, c.Kind);
    EXPECT_EQ(e.Name, c.Name) << c.Tag << " kind " << c.Kind;
    EXPECT_EQ(e.Tag, c.ExpectedTag) << c.Tag << " kind " << c.Kind;
  }
}

TEST(FindTagEntry, HandsBackAnIndependentCopy) {
  TTagEntry e = FindTagEntry(0x0112, 1);
  e.DecodeList = "changed";
  e.Name.clear();
  EXPECT_EQ(FindTagEntry(0x0112, 1).Name, "Orientation");
  EXPECT_EQ(FindTagEntry(0x0112, 1).DecodeList.substr(0, 9), "1:Normal,");
}

TEST(FindExifTagIndex, IgnoresAsciiCaseOnly) {
  struct Case {
    const char* Name;
    std::int32_t Index;
  };
  // The index is a row position, not a tag number. Names are compared whole, without trimming, and
  // a trailing byte above ASCII counts as a difference.
  const Case cases[] = {
      {"FocalLengthIn35mmFilm", 241},
      {"focallengthin35mmfilm", 241},
      {"InteroperabilityIndex", 0},
      {"ImageUniqueID", 249},
      {"bodyserialnumber", 261},
      {"Unknown", -1},  // the default row is not searched
      {"", -1},
      {" Make", -1},
      {"Make ", -1},
      {"MAKE", 13},
      {"Orientation\xB0", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindExifTagIndex(c.Name), c.Index) << c.Name;
  // A name that stands twice finds its lower tag number.
  const int flashEnergy = FindExifTagIndex("flashenergy");
  // Stops the test on a miss, since -1 as a subscript would read before the table.
  ASSERT_GE(flashEnergy, 0);
  EXPECT_EQ(ExifTagTable[flashEnergy].Tag, 0x920B);
  EXPECT_EQ(ExifTagTable[FindExifTagIndex("CFAPATTERN")].Tag, 0x828E);
}

TEST(TagIndex, FirstIndexAndLastDecodeListOfAnyTable) {
  // Tag 5 stands twice with different lists, which separates the two searches: TagIndex takes the
  // first match, row 0, and TagDecodeList the last, "0:Last".
  TTagEntry a, b, c;
  a.Tag = 5;
  a.DecodeList = "0:First";
  b.Tag = 7;
  c.Tag = 5;
  c.DecodeList = "0:Last";
  const std::vector<TTagEntry> rows = {a, b, c};
  EXPECT_EQ(TagIndex(5, rows), 0);
  EXPECT_EQ(TagIndex(7, rows), 1);
  EXPECT_EQ(TagIndex(6, rows), -1);
  EXPECT_EQ(TagIndex(5, {}), -1);
  EXPECT_EQ(TagDecodeList(5, rows), "0:Last");
  // An empty list means either a row without one or no such row; TagIndex tells the two apart,
  // with 1 against -1.
  EXPECT_EQ(TagDecodeList(7, rows), "");
  EXPECT_EQ(TagDecodeList(6, rows), "");
  EXPECT_EQ(TagIndex(0x0112, ExifTagTable), 16);
  EXPECT_EQ(TagDecodeList(0xA408, ExifTagTable), "0:Normal,1:Soft,2:Hard");
}

TEST(DeriveDescription, BlankBeforeCapitalAfterNonCapital) {
  struct Case {
    const char* Name;
    const char* Description;
  };
  // Each character is judged with the one before it. In YCbCrSubSampling the first C follows the
  // capital Y and stays joined, the second follows b and gets a blank, as does each S. Digits and
  // slashes count as non-capitals, hence "T4 Options" and "IPTC/ NAA".
  const Case cases[] = {
      {"", ""},
      {"InteroperabilityIndex", "Interoperability Index"},
      {"XResolution", "XResolution"},
      {"YCbCrSubSampling", "YCb Cr Sub Sampling"},
      {"T4Options", "T4 Options"},
      {"JPEGInterchangeFormat", "JPEGInterchange Format"},
      {"ISOSpeedRatings", "ISOSpeed Ratings"},
      {"GPSLatitudeRef", "GPSLatitude Ref"},
      {"GPSLatitude", "GPSLatitude"},
      {"TIFF/EPStandardID", "TIFF/ EPStandard ID"},
      {"aB", "aB"},  // the first character counts as a capital, whatever it is
      {"abC", "ab C"},
      {"a", "a"},
      {"DateTimeOriginal", "Date Time Original"},
      {"IPTC/NAA", "IPTC/ NAA"},
  };
  for (const Case& c : cases) EXPECT_EQ(DeriveDescription(c.Name), c.Description) << c.Name;
}

// Every row has its description from the start, whatever ran before: its
// own label, or one derived from its name.
TEST(TagTables, DescriptionsAreThereFromTheStart) {
  EXPECT_EQ(FindTagEntry(0x9003, 1).Description, "Date Time Original");
  // The name rule would give "IPTC/ NAA", so this text has to be the row's own label.
  EXPECT_EQ(FindTagEntry(0x83BB, 1).Description, "IPTC/NAA");
  EXPECT_EQ(FindTagEntry(0x9216, 1).Description, "TIFF/ EPStandard ID");
  EXPECT_EQ(FindTagEntry(0xA216, 1).Description, "TIFF/EPStandardID");  // given, kept
  EXPECT_EQ(FindTagEntry(0xA405, 1).Description, "Focal Length in 35mm Film");
  EXPECT_EQ(FindTagEntry(0x0001, 2).Description, "GPSLatitude Ref");
  EXPECT_EQ(FindTagEntry(0x1234, 1).Description, "Unknown");
  for (const TTagEntry& r : ExifTagTable) EXPECT_FALSE(r.Description.empty()) << r.Name;
  for (const TTagEntry& r : GpsTagTable) EXPECT_FALSE(r.Description.empty()) << r.Name;
}

}  // namespace
