// The makers' tag tables and the renderers of packed maker-note values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "ImgData.h"
#include "MakerNote.h"

namespace {

struct TableCase {
  const char* Name;
  // A view of the table and not a copy, so the checks run on the very rows the program uses.
  std::span<const TTagEntry> Table;
  std::vector<std::uint16_t> Tags;  // in row order
};

// Row counts and order: the walk takes the first row of a tag, so order is
// part of the table (Casio's 0x2013 stands before 0x2012).
TEST(MakerTables, RowsInOrder) {
  // The tag lists are compared whole and in order, so a missing, added, repeated or moved row
  // fails. When a table changes, its list here and the row total below have to change with it.
  const TableCase cases[] = {
      {"Nikon1",
       Nikon1TagTable,
       {0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B, 0x0F00}},
      {"Nikon3", Nikon3TagTable, {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,
                                  0x0008, 0x0009, 0x000A, 0x000B, 0x000F, 0x0010, 0x0011,
                                  0x0080, 0x0081, 0x0082, 0x0084, 0x0085, 0x0086, 0x0088,
                                  0x0089, 0x008D, 0x008F, 0x0092, 0x0094, 0x0095, 0x0F00}},
      {"Olympus",
       OlympusTagTable,
       {0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0F00,
        0x1004, 0x1006, 0x100B, 0x100C, 0x100D, 0x100E, 0x100F, 0x1011, 0x1012, 0x1015, 0x1017,
        0x1018, 0x101A, 0x1023, 0x1029, 0x102A, 0x102B, 0x102C, 0x102D, 0x102E, 0x102F, 0x1034}},
      {"Casio1", Casio1TagTable, {0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,
                                  0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E,
                                  0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015,
                                  0x0016, 0x0017, 0x0018, 0x0019, 0x001A}},
      {"Casio2", Casio2TagTable, {0x0002, 0x0003, 0x0004, 0x0008, 0x0009, 0x000D, 0x0014, 0x0019,
                                  0x001D, 0x001F, 0x0020, 0x0021, 0x0E00, 0x2000, 0x2001, 0x2002,
                                  0x2003, 0x2011, 0x2013, 0x2012, 0x2021, 0x2022, 0x2023, 0x2031,
                                  0x2032, 0x2033, 0x2034, 0x3000, 0x3001, 0x3002, 0x3003, 0x3005,
                                  0x3006, 0x3007, 0x3011, 0x3012, 0x3013, 0x3014, 0x3015, 0x3016,
                                  0x3017, 0x3018, 0x3019, 0x301A, 0x301B}},
      {"Fujifilm",
       FujifilmTagTable,
       {0x0000, 0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1010, 0x1011, 0x1020, 0x1021, 0x1030,
        0x1031, 0x1032, 0x1100, 0x1200, 0x1300, 0x1301, 0x1302}},
      {"Canon",
       CanonTagTable,
       {0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B,
        0x000C, 0x000D, 0x000E, 0x000F, 0x0010}},
      {"Seiko",
       SeikoTagTable,
       {0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0209, 0x020A, 0x020B, 0x020C, 0x020D, 0x0300,
        0x0F00}},
      {"Sanyo", SanyoTagTable, {0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0F00}},
      {"Minolta", MinoltaTagTable, {0x0000, 0x0E00}},
  };
  std::size_t rows = 0;
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint16_t> tags;
    for (const TTagEntry& r : c.Table) {
      tags.push_back(r.Tag);
      EXPECT_FALSE(r.Name.empty());
      EXPECT_FALSE(r.Description.empty());
      // These fields belong to a decoded value and stay zero or empty in a table. DecodeList and
      // Renderer are left out of this check because some rows do fill them.
      EXPECT_EQ(r.Kind, 0);
      EXPECT_EQ(r.ValueType, 0);
      EXPECT_EQ(r.RecordNumber, 0);
      EXPECT_EQ(r.RawOffset, 0);
      EXPECT_EQ(r.Size, 0);
      EXPECT_EQ(r.DisplayText, "");
      EXPECT_EQ(r.RawValue, "");
      EXPECT_EQ(r.FormatText, "");
    }
    EXPECT_EQ(tags, c.Tags);
    rows += tags.size();
  }
  // The ten tables add up as 11 + 28 + 33 + 26 + 45 + 18 + 16 + 12 + 6 + 2.
  EXPECT_EQ(rows, 197u);
}

// Returns the first row with the tag, the same choice the walk makes, as a reference into the
// table itself.
const TTagEntry& RowOf(std::span<const TTagEntry> table, std::uint16_t tag) {
  for (const TTagEntry& r : table)
    if (r.Tag == tag) return r;
  // Throwing makes a missing row fail the test at once; there is no valid reference to return.
  throw std::out_of_range("no row");
}

// Texts kept exactly as the cameras' tables have them, oddities included.
TEST(MakerTables, TextsAsStored) {
  // The description starts with a tab, which belongs to the expected text.
  const TTagEntry& pim = RowOf(Casio2TagTable, 0x0E00);
  EXPECT_EQ(pim.Name, "PIM");
  EXPECT_EQ(pim.Description, "\tPrint Image Matching Info");
  EXPECT_EQ(RowOf(OlympusTagTable, 0x0202).DecodeList, "0=Normal,1:Macro;");
  // Compared character for character: putting a comma between "SXGA Fine" and "10" in the table
  // would make this fail.
  EXPECT_EQ(RowOf(Nikon1TagTable, 0x0003).DecodeList,
            "1:Vga Basic,2:Vga Normal,3:Vga Fine,4:SXGA Basic,5:SXGA Normal,6:SXGA Fine10:2 "
            "Mpixel Basic,11:2 Mpixel Normal,12:2 Mpixel Fine");
  EXPECT_EQ(RowOf(FujifilmTagTable, 0x1002).DecodeList,
            "0:Auto,256:Daylight,512:Cloudy,768:DaylightColor-fluorescence,769:DaywhiteColor-"
            "fluorescence,770:White-fluorescence,1024:Incandenscense,3840:Custom white balance.");
  EXPECT_EQ(RowOf(Casio2TagTable, 0x0004).Description, "Thumbnail OffSet");
  EXPECT_EQ(RowOf(Casio2TagTable, 0x001D).Description, "Focal Length (.1 mm)");
  EXPECT_EQ(RowOf(Casio1TagTable, 0x0014).DecodeList,
            "64:Normal,125:+1.0,250:+2.0,244:+3.0,80:Normal,100:High");
  EXPECT_EQ(RowOf(Nikon3TagTable, 0x0084).Description, "Lens information");
  EXPECT_EQ(RowOf(OlympusTagTable, 0x102D).Description, "Coring Filter");
  EXPECT_EQ(RowOf(SeikoTagTable, 0x0200).Description, "Special Mode");
  EXPECT_EQ(RowOf(SeikoTagTable, 0x0F00).Name, "skip");
  EXPECT_EQ(RowOf(FujifilmTagTable, 0x1100).Name, "ContTake/Bracket");
  // A row given no description is labelled with its name.
  EXPECT_EQ(RowOf(Nikon3TagTable, 0x0004).Description, "Quality");
  EXPECT_EQ(RowOf(Casio2TagTable, 0x0008).Description, "Quality");

  struct RendererRow {
    std::span<const TTagEntry> Table;
    std::uint16_t Tag;
    TRenderer Renderer;
  } renderers[] = {{Nikon3TagTable, 0x0084, RenderNikonLens},
                   {Nikon3TagTable, 0x008D, RenderNikonColorMode},
                   {CanonTagTable, 0x0001, RenderCanonSettings},
                   {CanonTagTable, 0x0004, RenderCanonShotInfo},
                   {CanonTagTable, 0x000F, RenderCanonCustomFunctions}};
  // Adds 1 for each row whose renderer is set. Five in total, together with the five pairs listed
  // above, shows that no other row has one.
  int withRenderer = 0;
  for (auto table :
       {Nikon1TagTable, Nikon3TagTable, OlympusTagTable, Casio1TagTable, Casio2TagTable,
        FujifilmTagTable, CanonTagTable, SeikoTagTable, SanyoTagTable, MinoltaTagTable})
    for (const TTagEntry& r : table) withRenderer += r.Renderer != nullptr;
  EXPECT_EQ(withRenderer, 5);
  for (const RendererRow& r : renderers) EXPECT_EQ(RowOf(r.Table, r.Tag).Renderer, r.Renderer);
}

TEST(NikonRenderers, Lens) {
  TReadContext context;
  // The four fractions are the shortest and longest focal length, then the f-number at each:
  // 180/10 gives 18.0 and 45/10 gives F4.5. A short list fills the places from the end, so a lone
  // 35/10 becomes the last f-number and the rest are 0.0. A zero denominator or text that is no
  // fraction also gives 0.0, without shifting its neighbours.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"180/10, 700/10, 35/10, 45/10", "18.0-70.0(mm)  F3.5-F4.5"},
      {"500/10, 500/10, 18/10, 18/10", "50.0-50.0(mm)  F1.8-F1.8"},
      {"35/10", "0.0-0.0(mm)  F0.0-F3.5"},
      {"", "0.0-0.0(mm)  F0.0-F0.0"},
      {"180/10, 700/0, x, 45/10", "18.0-0.0(mm)  F0.0-F4.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderNikonLens(context, c.In), c.Out) << c.In;
  // The numbers take the read's decimal separator.
  context.DecimalSeparator = ",";
  // The separator affects the printed numbers alone; the input is still split at its commas and
  // written as fractions.
  EXPECT_EQ(RenderNikonLens(context, "180/10, 700/10, 35/10, 45/10"), "18,0-70,0(mm)  F3,5-F4,5");
}

TEST(NikonRenderers, ColorMode) {
  TReadContext context;
  // The stored text arrives in quotes. Known modes are replaced by a label, an unknown MODE9 comes
  // back without its quotes, and a lone quote or an empty text gives an empty result.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"\"MODE1\"", "Mode1 (sRGB)"},
      {"\"MODE2\"", "Mode 2 (Adobe RGB)"},
      {"\"MODE3a\"", "Mode 3 (sRGB): higher saturation"},
      {"\"MODE9\"", "MODE9"},
      {"\"sRGB\"", "sRGB\""},
      {"\"", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderNikonColorMode(context, c.In), c.Out) << c.In;
}

// The Canon renderers offer each line as an entry of the image being
// decoded; a small image stands in for it.
class CanonRenderers : public ::testing::Test {
 protected:
  // Points at this fixture's own image. GoogleTest builds a new fixture for each test, so every
  // test starts with an empty entry list.
  void SetUp() override { Context.ReplyImage = &Image; }

  std::vector<std::string> EntryNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < Image.EntryCount; ++i) names.push_back(Image.EntryList[i].Name);
    return names;
  }

  // Declared before Image, which is built with its address; members are destroyed in reverse
  // order, so Container also outlives Image.
  TimgData Container{255};
  TImageInfo Image{&Container, 255};
  TReadContext Context;
};

// Writes the numbers in the form the renderers read: the values 4 and 1 become "4, 1".
std::string List(const std::vector<int>& values) {
  std::string s;
  for (int v : values) s += (s.empty() ? "" : ", ") + std::to_string(v);
  return s;
}

TEST_F(CanonRenderers, SettingsLinesAndEntries) {
  // Indices 0 to 32 are the settings' places in the list. The elements left at 0 count too: some
  // of them give a line, such as Sharpness = Normal.
  std::vector<int> v(33, 0);
  // The first element gives no line; the settings start at index 1.
  v[0] = 66;
  v[1] = 2;       // macro mode: normal
  v[2] = 10;      // self-timer: one second
  v[3] = 1;       // fine
  v[4] = 16;      // external flash
  v[5] = 1;       // continuous
  v[7] = 7;       // not in the list: no line
  v[10] = 2;      // small
  v[11] = 10;     // macro
  v[13] = 2;      // not in the list: no line
  // 65535 is how -1 looks when its 16 bits are read without a sign, so the renderer has to accept
  // this form for a negative setting.
  v[14] = 65535;  // low
  v[16] = 17;
  v[17] = 5;
  v[23] = 1080;
  v[24] = 360;
  v[25] = 100;
  v[32] = 1;
  // The lines follow the order of the list. Values printed as numbers show two blanks after the
  // equals sign, because their text itself begins with one; texts looked up in a list show a
  // single blank.
  const std::string out = RenderCanonSettings(Context, List(v));
  EXPECT_TRUE(Context.RendererWroteLines);
  EXPECT_EQ(out,
            "\r\nMacro mode = Normal\r\nSelf Timer =  10\r\nCompression Rate = Fine"
            "\r\nFlash Mode = External flash\r\nDrive Mode = Continuous\r\nImage Size = Small"
            "\r\nEasy Shoot = Macro/Close-Up\r\nSaturation = Low\r\nSharpness = Normal"
            "\r\nCCD ISO = 100\r\nAF Point = Normal\r\nExposure Mode = Normal"
            "\r\nLong focal =  1080\r\nShort focal =  360\r\nFocal Units =  100"
            "\r\nFlash Details =  0\r\nFocus Mode = High");
  // The entry keeps the leading blank of its line, and the name is found regardless of case.
  EXPECT_EQ(Image.FindEntryText("self timer"), " 10");
  EXPECT_EQ(Image.FindEntryText("Macro mode"), "Normal");
  // A setting without a known text leaves out both its line and its entry, so no empty entry
  // appears.
  EXPECT_EQ(Image.FindEntryIndex("Contrast"), -1);
  EXPECT_EQ(Image.FindEntryIndex("Metering Mode"), -1);
  const TTagEntry& first = Image.EntryList[0];
  // Entries made by a renderer differ from table rows: type and kind are set, and the raw value
  // repeats the text.
  EXPECT_EQ(first.ValueType, 2);
  EXPECT_EQ(first.RawValue, "Normal");
  EXPECT_EQ(first.Kind, 1);
  EXPECT_EQ(Image.EntryCount, 17);  // one per line
}

TEST_F(CanonRenderers, ShortListsGiveOnlyTheirLines) {
  // The second element is setting 1, and the value 1 stands for Macro. The settings beyond the end
  // of the list are not treated as zeros, or more lines would appear.
  EXPECT_EQ(RenderCanonSettings(Context, "4, 1"), "\r\nMacro mode = Macro");
  EXPECT_EQ(RenderCanonSettings(Context, ""), "");
  EXPECT_TRUE(Context.RendererWroteLines);
  // Element 7 is the white balance and element 8 the sequence number; the seven zeros before them
  // give no lines.
  EXPECT_EQ(RenderCanonShotInfo(Context, "0, 0, 0, 0, 0, 0, 0, 4, 12"),
            "\r\nWhite balance = Flourescent\r\nSequence Number =  12");
  // Both renderers write into the same image, so the entries of successive calls follow one
  // another.
  EXPECT_THAT(EntryNames(),
              ::testing::ElementsAre("Macro mode", "White balance", "Sequence Number"));
}

TEST_F(CanonRenderers, ShotInfo) {
  std::vector<int> v(19, 0);
  v[7] = 6;
  v[8] = 3;
  v[10] = 4;
  v[13] = 12288;
  // 65484 is 65536 - 52, the unsigned reading of -52 in 16 bits, which the renderer shows as -1.67
  // EV.
  v[15] = 65484;
  v[18] = 1234;
  EXPECT_EQ(RenderCanonShotInfo(Context, List(v)),
            "\r\nWhite balance = Custom\r\nSequence Number =  3\r\nOpticalZoom Step =  4"
            "\r\nAF point =  12288\r\nFlash bias = -1.67 EV\r\nDistance =  1234");
  EXPECT_TRUE(Context.RendererWroteLines);
  // One entry for each of the six lines; the elements left at zero add none here.
  EXPECT_EQ(Image.EntryCount, 6);
}

TEST_F(CanonRenderers, CustomFunctions) {
  // Each element packs a function number in its high byte and a setting in its low byte. So 257 =
  // 1 * 256 + 1 is function 1, setting 1: Noise Reduction = On. 1025 is function 4, setting 1, and
  // 3584 is function 14, setting 0. Elements that are negative or not entirely digits are passed
  // over: 256x is not read as 256, and the valid element after it still gives its line.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      // The first element, the list's length, names no function; the last
      // is read like the others.
      {"4, 257, 1025, 3841",
       "\r\nNoise Reduction =  On\r\nExposure Level = 1/3 stop"
       "\r\nShutter Release w/o CF Card = Disable"},
      // The list as stored: its first text ends at its first comma, and
      // setting 1 has no entry of its own.
      {"3, 1792, 1793", "\r\nAEB Sequence = 0"},
      {"2, 1537", "\r\nAV Shutter Speed =  1/200 (fixed)"},
      {"2, 263, 4097, 0", ""},  // setting 7 unnamed, function 16, function 0
      {"2, -257, x, 256x, 3584", "\r\nSuperimposed Display =  On"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderCanonCustomFunctions(Context, c.In), c.Out) << c.In;
  EXPECT_TRUE(Context.RendererWroteLines);
  EXPECT_EQ(Image.FindEntryText("Noise Reduction"), " On");
  // The cases share one image and give 3, 1, 1, 0, 1 and 0 lines, so six entries in all.
  EXPECT_EQ(Image.EntryCount, 6);
}

TEST_F(CanonRenderers, NoImageNoEntries) {
  // The image is optional: without it the renderer still returns its lines and just skips the
  // entries.
  Context.ReplyImage = nullptr;
  EXPECT_EQ(RenderCanonCustomFunctions(Context, "1, 257"), "\r\nNoise Reduction =  On");
  EXPECT_EQ(Image.EntryCount, 0);
}

}  // namespace
