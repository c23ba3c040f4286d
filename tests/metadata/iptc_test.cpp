/*
 * Checks how TIPTCdata turns the bytes of an APP13 segment into a list of named text entries, how
 * that list is edited, and how it is filled from a file through a TimgData container. The byte
 * helpers nest: Dataset makes one record, PhotoshopPayload wraps records in a resource block, and
 * Segment or the JPEG builder carries the result. Parse tests hand these bytes to ParseIptcData
 * and compare name and text pairs in list order. Several edit tests start from the same three
 * parsed entries and rely on their indices. The load tests work on temporary files and also check
 * which object the container owns after each load.
 */
#include "Iptc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ExifBuilder.h"
#include "ImgData.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Pair;

using Bytes = std::string;

// One IPTC IIM dataset: tag marker, record, dataset, 16-bit big-endian
// length, value. The length may be given apart from the value, to state
// lengths that run past the segment.
Bytes Dataset(int record, int dataset, const Bytes& value, int length = -1) {
  // A negative length means "use the real size". A stated one is written as given, so Dataset(2,
  // 120, "cut", 1000) announces 1000 bytes and supplies three.
  if (length < 0) length = int(value.size());
  // The length goes high byte first: 300 becomes 01 2C. Two bytes hold at most 0xFFFF, so a longer
  // value would lose its upper bits here.
  Bytes b = {'\x1C', char(record), char(dataset), char(length >> 8), char(length & 0xFF)};
  return b + value;
}

// An APP13 segment as the container stores it: the two length bytes, then
// the payload.
Bytes Segment(const Bytes& payload) {
  // The stored length counts its own two bytes, so a payload of 4 bytes is announced as 6.
  const std::size_t length = payload.size() + 2;
  return Bytes{char(length >> 8), char(length & 0xFF)} + payload;
}

// "Photoshop 3.0" and one 8BIM resource block 0x0404 (IPTC-NAA) around the
// datasets, as picture editors write it.
Bytes PhotoshopPayload(const Bytes& datasets) {
  // The explicit count of 14 keeps the NUL that ends the signature; building the string from the
  // literal alone would stop before it.
  Bytes b("Photoshop 3.0\0", 14);
  b += "8BIM";
  b += Bytes("\x04\x04\x00\x00", 4);  // resource id, empty padded name
  const std::size_t n = datasets.size();
  // The block size is a 32-bit big-endian number and leaves out the pad byte added below.
  b += Bytes{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  b += datasets;
  // Resource data is padded to an even size. The pad lies behind the counted bytes but still
  // inside the segment, so a value that overruns its block can pick it up.
  if (n % 2 != 0) b += '\0';
  return b;
}

// The first dataset starts at byte 28: 2 length bytes, 14 of signature, 4 of "8BIM", 4 of id and
// name, and 4 of block size.
Bytes SignedSegment(const Bytes& datasets) {
  return Segment(PhotoshopPayload(datasets));
}

// Reads through EntryCount and GetEntry, so the pairs come in list order and repeated names stay
// visible, which a map would hide.
std::vector<std::pair<std::string, std::string>> NamesAndTexts(const TIPTCdata& iptc) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::int32_t i = 0; i < iptc.EntryCount; ++i) {
    const TTagEntry e = iptc.GetEntry(i);
    out.emplace_back(e.Name, e.DisplayText);
  }
  return out;
}

TEST(IptcDatasetTable, HasFortyNineRowsInRecordAndDatasetOrder) {
  // Fatal on a mismatch, because the checks below index row 48 directly.
  ASSERT_EQ(IptcDatasetRows, 49);
  EXPECT_EQ(IptcDatasetTable[0].Name, "SKIP");
  EXPECT_EQ(IptcDatasetTable[0].Tag, 0);
  EXPECT_EQ(IptcDatasetTable[0].Description, "Record Version");
  EXPECT_EQ(IptcDatasetTable[48].Name, "Subfile");
  EXPECT_EQ(IptcDatasetTable[48].RecordNumber, 8);
  EXPECT_EQ(IptcDatasetTable[48].Tag, 10);
  for (int i = 0; i < IptcDatasetRows; ++i) {
    const TTagEntry& row = IptcDatasetTable[i];
    SCOPED_TRACE(row.Name);
    EXPECT_TRUE(row.RecordNumber == 2 || row.RecordNumber == 8);
    EXPECT_FALSE(row.Description.empty());
    EXPECT_GT(row.Size, 0);
    EXPECT_EQ(row.Kind, 0);
    EXPECT_EQ(row.ValueType, 0);
    EXPECT_EQ(row.RawOffset, 0);
    // Rows serve as templates that are copied into entries, so text left in one of these fields
    // would show up in each entry made from that row.
    EXPECT_TRUE(row.DisplayText.empty() && row.RawValue.empty() && row.DecodeList.empty() &&
                row.FormatText.empty());
    EXPECT_EQ(row.Renderer, nullptr);
    if (i > 0) {
      const TTagEntry& prev = IptcDatasetTable[i - 1];
      // Record and dataset form one key, for example 2 * 256 + 120 = 632 and 8 * 256 + 10 = 2058.
      // The strict comparison rules out duplicate rows as well as misplaced ones.
      EXPECT_LT(prev.RecordNumber * 256 + prev.Tag, row.RecordNumber * 256 + row.Tag);
    }
  }
}

// The first four cases have a description equal to the name; the other three have a label of their
// own, so both kinds of row are covered.
TEST(IptcDatasetTable, RowsWithoutLabelShowTheirName) {
  struct Case {
    const char* name;
    const char* description;
    int dataset;
    int size;
  };
  constexpr Case cases[] = {
      {"Urgency", "Urgency", 10, 1},
      {"Keywords", "Keywords", 25, 64},
      {"City", "City", 90, 32},
      {"Contact", "Contact", 118, 128},
      {"ImageCaption", "Image caption", 120, 2000},
      {"LocationName", "Country/Primary Location Name", 101, 64},
      {"State", "Province/State", 95, 32},
  };
  for (const Case& c : cases) {
    const std::int32_t row = TIPTCdata::FindDatasetIndex(c.name);
    // Stops the test on -1, which would otherwise be used as a table index in the next lines.
    ASSERT_GE(row, 0) << c.name;
    EXPECT_EQ(IptcDatasetTable[row].Description, c.description);
    EXPECT_EQ(IptcDatasetTable[row].Tag, c.dataset);
    EXPECT_EQ(IptcDatasetTable[row].Size, c.size);
  }
}

TEST(IptcDatasetTable, NameLookupIgnoresCaseOfAsciiLettersOnly) {
  EXPECT_EQ(TIPTCdata::FindDatasetIndex("keywords"), TIPTCdata::FindDatasetIndex("KEYWORDS"));
  EXPECT_EQ(IptcDatasetTable[TIPTCdata::FindDatasetIndex("bYlInE")].Tag, 80);
  // The whole name has to match: "Keyword" is a mere prefix of "Keywords" and finds nothing.
  EXPECT_EQ(TIPTCdata::FindDatasetIndex("Keyword"), -1);
  EXPECT_EQ(TIPTCdata::FindDatasetIndex(""), -1);
  // Names of this form are made up by the parser for datasets without a row, so the table lookup
  // does not know them.
  EXPECT_EQ(TIPTCdata::FindDatasetIndex("Custom_200"), -1);
  // Datasets 20 and 25 are SuppCategory and Keywords, whose repeats are collected in one entry.
  // The function sees just the dataset number, not the record.
  EXPECT_TRUE(IsJoinedDataset(20));
  EXPECT_TRUE(IsJoinedDataset(25));
  EXPECT_FALSE(IsJoinedDataset(0));
  EXPECT_FALSE(IsJoinedDataset(90));
}

// One segment and the (name, text) entries it gives.
struct ParseCase {
  // Serves both as the failure message and, in CamelCase, as the test name, so two cases must not
  // have descriptions that differ in punctuation alone.
  const char* what;
  Bytes segment;
  // Expected pairs in list order; an empty vector also means that HasEntries must be false.
  std::vector<std::pair<std::string, std::string>> entries;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the description instead
// of a dump of the object's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.what;
}

class IptcParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IptcParse, GivesTheseEntries) {
  TIPTCdata iptc(nullptr);
  iptc.ParseIptcData(GetParam().segment);
  EXPECT_THAT(NamesAndTexts(iptc), ElementsAreArray(GetParam().entries));
  EXPECT_EQ(iptc.HasEntries(), !GetParam().entries.empty());
  // The buffer keeps the complete segment with its length bytes, even when no entry came out of
  // it.
  EXPECT_EQ(iptc.IptcBuffer, GetParam().segment);
}

// The bytes in front of the signature: a dataset-like run that a search from
// the start of the segment would take for the first dataset.
const Bytes Decoy = Dataset(2, 90, "Decoy");

// The cases pin down where the search begins. With a signature it begins behind it: the decoy of
// the second case lies at byte 14, so a fixed start at byte 12 would report it too. Without one it
// begins at byte 12: in the third case the decoy header is at byte 4, so the search starts inside
// the decoy's text and goes on to the real dataset at byte 19.
std::vector<ParseCase> ParseCases() {
  // A joined entry keeps the place of its first dataset, so Keywords precedes City although "b"
  // and "c" come after it. Stepping by length matters for the record-1 case, whose value contains
  // a complete keyword dataset that must not be read as one. At the end of a segment, 1C 02 05 00
  // 07 still gives an empty ObjectName, since four bytes follow the marker, while 1C 02 05 00 has
  // three and gives nothing.
  return {
      {"signed segment, datasets in order",
       SignedSegment(Dataset(2, 5, "Title") + Dataset(2, 90, "Bern") + Dataset(2, 101, "CH")),
       {{"ObjectName", "Title"}, {"City", "Bern"}, {"LocationName", "CH"}}},
      {"search starts after the signature, not at the segment start",
       Segment(Bytes(12, ' ') + Decoy + PhotoshopPayload(Dataset(2, 90, "Bern"))),
       {{"City", "Bern"}}},
      {"no signature: search starts at byte 12",
       Segment(Bytes("ab") + Decoy + Bytes(5, ' ') + Dataset(2, 90, "Bern")),
       {{"City", "Bern"}}},
      {"no signature: a dataset at byte 12 is found",
       Bytes(12, '\0') + Dataset(2, 90, "Bern"),
       {{"City", "Bern"}}},
      {"keywords and supplemental categories are joined with commas",
       SignedSegment(Dataset(2, 25, "a") + Dataset(2, 20, "x") + Dataset(2, 90, "Bern") +
                     Dataset(2, 25, "b") + Dataset(2, 20, "y") + Dataset(2, 25, "c")),
       {{"Keywords", "a,b,c"}, {"SuppCategory", "x,y"}, {"City", "Bern"}}},
      {"an empty keyword adds nothing to the joined text",
       SignedSegment(Dataset(2, 25, "a") + Dataset(2, 25, "") + Dataset(2, 25, "b")),
       {{"Keywords", "a,b"}}},
      {"other repeated datasets stay separate entries",
       SignedSegment(Dataset(2, 80, "Ann") + Dataset(2, 80, "Bob")),
       {{"ByLine", "Ann"}, {"ByLine", "Bob"}}},
      {"the record version gives no entry",
       SignedSegment(Dataset(2, 0, "\x00\x02") + Dataset(2, 90, "Bern")),
       {{"City", "Bern"}}},
      {"unnamed datasets of records 2 and 8 become custom entries",
       SignedSegment(Dataset(2, 200, "two") + Dataset(8, 10, "ab") + Dataset(8, 99, "eight")),
       {{"Custom_200", "two"}, {"Subfile", "ab"}, {"Custom_99", "eight"}}},
      {"record-8 datasets numbered 20 and 25 are dropped",
       SignedSegment(Dataset(8, 20, "s") + Dataset(8, 25, "k") + Dataset(2, 90, "Bern")),
       {{"City", "Bern"}}},
      {"record-1 datasets are stepped over by their length",
       SignedSegment(Dataset(2, 5, "Title") + Dataset(1, 90, Dataset(2, 25, "fake")) +
                     Dataset(1, 0, Bytes(300, 'z')) + Dataset(2, 25, "real")),
       {{"ObjectName", "Title"}, {"Keywords", "real"}}},
      {"record-1 datasets before the first record-2 one are skipped by the search",
       SignedSegment(Dataset(1, 90, "utf8") + Dataset(2, 90, "Bern")),
       {{"City", "Bern"}}},
      {"value bytes are kept as they are, NUL and high bytes included",
       SignedSegment(Dataset(2, 90, Bytes("Z\xFCrich\0!", 8))),
       {{"City", Bytes("Z\xFCrich\0!", 8)}}},
      {"a value running past the end is cut and ends the parse",
       Segment(Bytes(12, ' ') + Dataset(2, 90, "Bern") + Dataset(2, 120, "cut", 1000)),
       {{"City", "Bern"}, {"ImageCaption", "cut"}}},
      {"a dataset whose length bytes end the segment has an empty value",
       Bytes(12, ' ') + Dataset(2, 90, "Bern") + Dataset(2, 5, "", 7),
       {{"City", "Bern"}, {"ObjectName", ""}}},
      {"fewer than four bytes after the last marker are not read",
       Bytes(12, ' ') + Dataset(2, 90, "Bern") + Bytes("\x1C\x02\x05\x00", 4),
       {{"City", "Bern"}}},
      {"a marker followed by record 2 as the very last bytes gives nothing",
       Bytes(12, ' ') + Bytes("\x1C\x02", 2),
       {}},
      {"no marker followed by 2 or 8", SignedSegment(Dataset(1, 90, "x") + Dataset(3, 5, "y")), {}},
      {"marker as the last byte", Bytes(12, ' ') + '\x1C', {}},
      {"segment shorter than the search start", Bytes("\x00\x05\x1C\x02\x05", 5), {}},
      {"empty segment", Bytes(), {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Segments, IptcParse, ::testing::ValuesIn(ParseCases()),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           // The description in CamelCase, as a test name.
                           std::string name;
                           // Starts true so that the first letter is raised as well.
                           bool upper = true;
                           // GoogleTest accepts letters, digits and underscores in these names, so
                           // other characters are dropped: "signed segment, datasets in order"
                           // becomes SignedSegmentDatasetsInOrder.
                           for (const char* c = info.param.what; *c != '\0'; ++c) {
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char may hold.
                             const bool alnum = std::isalnum(static_cast<unsigned char>(*c));
                             if (alnum) name += upper ? char(std::toupper(*c)) : *c;
                             // Each dropped character raises the next kept one; a digit uses the
                             // flag up, so "record-1 datasets" gives Record1Datasets.
                             upper = !alnum;
                           }
                           return name;
                         });

TEST(IptcParse, EntriesAreCopiesOfTheirRowsWithTheValue) {
  TIPTCdata iptc(nullptr);
  // Dataset 120 has a table row and 200 has none, which gives one entry of each kind.
  iptc.ParseIptcData(SignedSegment(Dataset(2, 120, "A caption") + Dataset(2, 200, "c")));
  ASSERT_EQ(iptc.EntryCount, 2);
  const TTagEntry caption = iptc.GetEntry(0);
  EXPECT_EQ(caption.RecordNumber, 2);
  EXPECT_EQ(caption.Tag, 120);
  EXPECT_EQ(caption.Description, "Image caption");
  // The size comes from the row, not from the nine-byte text.
  EXPECT_EQ(caption.Size, 2000);
  EXPECT_EQ(caption.DisplayText, "A caption");
  EXPECT_EQ(caption.Kind, 0);
  EXPECT_TRUE(caption.RawValue.empty());

  // Without a row the parser builds the entry itself: the generated name doubles as description,
  // and record and dataset number come from the bytes.
  const TTagEntry custom = iptc.GetEntry(1);
  EXPECT_EQ(custom.Name, "Custom_200");
  EXPECT_EQ(custom.Description, "Custom_200");
  EXPECT_EQ(custom.RecordNumber, 2);
  EXPECT_EQ(custom.Tag, 200);
  EXPECT_EQ(custom.Size, 64);
  EXPECT_EQ(custom.Kind, 0);
  EXPECT_EQ(custom.ValueType, 0);
  EXPECT_TRUE(custom.RawValue.empty() && custom.DecodeList.empty());
}

TEST(IptcParse, ReplacesThePreviousEntriesAndBuffer) {
  TIPTCdata iptc(nullptr);
  // Leaves a City and a keyword "a" behind. If the next parse did not clear the list first, its
  // keyword would be joined to give "a,b" and City would remain.
  iptc.ParseIptcData(SignedSegment(Dataset(2, 90, "Bern") + Dataset(2, 25, "a")));
  const Bytes second = SignedSegment(Dataset(2, 25, "b"));
  iptc.ParseIptcData(second);
  EXPECT_THAT(NamesAndTexts(iptc), ElementsAre(Pair("Keywords", "b")));
  EXPECT_EQ(iptc.IptcBuffer, second);

  // Parsing the buffer itself reads a copy, not bytes being replaced.
  iptc.ParseIptcData(iptc.IptcBuffer);
  EXPECT_THAT(NamesAndTexts(iptc), ElementsAre(Pair("Keywords", "b")));

  // Twenty zero bytes contain no marker, so this shows that the old entries go even when nothing
  // replaces them.
  iptc.ParseIptcData(Bytes(20, '\0'));
  EXPECT_FALSE(iptc.HasEntries());
}

TEST(IptcParse, LongestValuesAndManyDatasetsStayInsideTheSegment) {
  // A length of 0xFFFF on the last dataset, and a segment full of
  // five-byte datasets with dataset numbers 1..255.
  Bytes datasets;
  // The dataset number runs from 1 to 255 and starts over at i = 255. It skips 0, the record
  // version, which gives no entry.
  for (int i = 0; i < 2000; ++i) datasets += Dataset(2, 1 + i % 255, "");
  // Announces 65535 bytes where four follow. The datasets add up to 2000 * 5 + 9 = 10009 bytes, an
  // odd number, so one pad byte comes after "tail".
  datasets += Dataset(2, 90, "tail", 0xFFFF);
  TIPTCdata iptc(nullptr);
  iptc.ParseIptcData(SignedSegment(datasets));
  // Guards the index below, which would be -1 for an empty list.
  ASSERT_TRUE(iptc.HasEntries());
  const TTagEntry last = iptc.GetEntry(iptc.EntryCount - 1);
  EXPECT_EQ(last.Name, "City");
  EXPECT_EQ(last.DisplayText.substr(0, 4), "tail");
  EXPECT_LE(last.DisplayText.size(), std::size_t(5));  // "tail" and the pad byte
}

// The name must be in the table, because the lookup result is used as an index without a check.
// The row is copied, so setting the text leaves the table alone.
TTagEntry EntryFor(const char* name, const char* text) {
  TTagEntry e = IptcDatasetTable[TIPTCdata::FindDatasetIndex(name)];
  e.DisplayText = text;
  return e;
}

TEST(IptcEntries, AppendGrowsCapacityBy25BeforeTheListFills) {
  TIPTCdata iptc(nullptr);
  EXPECT_EQ(iptc.EntryCapacity, 0);
  struct Step {
    int appended;
    int capacity;
  };
  // Room is added as soon as the count reaches the capacity, not on the append after that: 24
  // entries still fit in 25, while the 25th raises it to 50 and the 50th to 75.
  constexpr Step steps[] = {{1, 25}, {24, 25}, {25, 50}, {49, 50}, {50, 75}};
  int appended = 0;
  for (const Step& s : steps) {
    // The count carries over between steps, so each step appends just the difference and each
    // returned index can be checked.
    while (appended < s.appended) {
      EXPECT_EQ(iptc.AppendEntry(EntryFor("City", "x")), appended);
      ++appended;
    }
    EXPECT_EQ(iptc.EntryCount, s.appended);
    EXPECT_EQ(iptc.EntryCapacity, s.capacity) << "after " << s.appended;
  }
  iptc.ClearEntries();
  EXPECT_EQ(iptc.EntryCount, 0);
  // Clearing empties the list but keeps its capacity, and the next append starts again at index 0.
  EXPECT_EQ(iptc.EntryCapacity, 75);
  EXPECT_FALSE(iptc.HasEntries());
  EXPECT_EQ(iptc.FindEntryIndex("City"), -1);
  EXPECT_EQ(iptc.AppendEntry(EntryFor("City", "y")), 0);
  EXPECT_EQ(iptc.EntryCapacity, 75);
}

TEST(IptcEntries, EntryWithTagZeroIsNotStored) {
  TIPTCdata iptc(nullptr);
  iptc.AppendEntry(EntryFor("City", "Bern"));
  // Tag 0 marks an entry as not storable. A default entry and the SKIP row both have it, and the
  // refused appends leave the count at 1.
  EXPECT_EQ(iptc.AppendEntry(TTagEntry{}), -1);
  EXPECT_EQ(iptc.AppendEntry(IptcDatasetTable[0]), -1);
  EXPECT_EQ(iptc.EntryCount, 1);
}

TEST(IptcEntries, GetEntryHandsBackACopyAndRefusesOutOfRange) {
  TIPTCdata iptc(nullptr);
  iptc.AppendEntry(EntryFor("City", "Bern"));
  TTagEntry copy = iptc.GetEntry(0);
  copy.DisplayText = "changed";
  EXPECT_EQ(iptc.GetEntry(0).DisplayText, "Bern");
  EXPECT_THROW(iptc.GetEntry(1), std::out_of_range);
  EXPECT_THROW(iptc.GetEntry(-1), std::out_of_range);
  // EntryCount is a public field; a count past the stored entries is not
  // trusted.
  iptc.EntryCount = 5;
  // Index 3 is below the altered count of 5 but beyond the single stored entry, so a check against
  // EntryCount alone would let it through.
  EXPECT_THROW(iptc.GetEntry(3), std::out_of_range);
  EXPECT_EQ(iptc.FindEntryIndex("nothing"), -1);
  // The new index follows the entries really stored, 1 rather than 5, and the append puts
  // EntryCount right again.
  EXPECT_EQ(iptc.AppendEntry(EntryFor("State", "BE")), 1);
  EXPECT_EQ(iptc.EntryCount, 2);
}

// Fills the list with ObjectName "Title", Keywords "a,b", City "Bern".
void ParseThreeEntries(TIPTCdata& iptc) {
  // The two keyword datasets merge, so four datasets give three entries at indices 0, 1 and 2, on
  // which the edit tests depend.
  iptc.ParseIptcData(SignedSegment(Dataset(2, 5, "Title") + Dataset(2, 25, "a") +
                                   Dataset(2, 25, "b") + Dataset(2, 90, "Bern")));
}

TEST(IptcEdits, FindEntryIndexIgnoresCaseAndTakesTheFirst) {
  TIPTCdata iptc(nullptr);
  iptc.ParseIptcData(
      SignedSegment(Dataset(2, 80, "Ann") + Dataset(2, 80, "Bob") + Dataset(2, 200, "c")));
  EXPECT_EQ(iptc.FindEntryIndex("byline"), 0);
  EXPECT_EQ(iptc.FindEntryIndex("BYLINE"), 0);
  EXPECT_EQ(iptc.FindEntryIndex("custom_200"), 2);
  EXPECT_EQ(iptc.FindEntryIndex("City"), -1);
  // With two ByLine entries the first one answers; the default is returned just when the name has
  // no entry.
  EXPECT_EQ(iptc.EntryTextOrDefault("ByLine", "-"), "Ann");
  EXPECT_EQ(iptc.EntryTextOrDefault("City", "none"), "none");
}

TEST(IptcEdits, RemoveEntryMovesLaterEntriesDown) {
  TIPTCdata iptc(nullptr);
  ParseThreeEntries(iptc);
  iptc.RemoveEntry("objectname");
  EXPECT_THAT(NamesAndTexts(iptc), ElementsAre(Pair("Keywords", "a,b"), Pair("City", "Bern")));
  // City moves from index 2 to 1, so an index obtained before a removal may point to another entry
  // afterwards.
  EXPECT_EQ(iptc.FindEntryIndex("City"), 1);
  iptc.RemoveEntry("ObjectName");  // gone already: nothing happens
  iptc.RemoveEntry("Unknown");
  EXPECT_EQ(iptc.EntryCount, 2);
  iptc.RemoveEntry("City");
  iptc.RemoveEntry("Keywords");
  EXPECT_FALSE(iptc.HasEntries());
  // Removing entries does not shrink the capacity, even when the list becomes empty.
  EXPECT_EQ(iptc.EntryCapacity, 25);
}

TEST(IptcEdits, SetEntryTextReplacesOrAddsFromTheTable) {
  TIPTCdata iptc(nullptr);
  // The list is empty, so the entry is built from the table row and its new index is returned.
  EXPECT_EQ(iptc.SetEntryText("Urgency", "5"), 0);
  const TTagEntry urgency = iptc.GetEntry(0);
  EXPECT_EQ(urgency.Name, "Urgency");
  EXPECT_EQ(urgency.Description, "Urgency");
  EXPECT_EQ(urgency.RecordNumber, 2);
  EXPECT_EQ(urgency.Tag, 10);
  EXPECT_EQ(urgency.Size, 1);
  EXPECT_EQ(urgency.DisplayText, "5");

  EXPECT_EQ(iptc.SetEntryText("URGENCY", "1"), 0);
  EXPECT_EQ(iptc.EntryTextOrDefault("Urgency", ""), "1");
  // For an existing entry empty text is ignored, yet the index is still returned. Use RemoveEntry
  // to get rid of an entry.
  EXPECT_EQ(iptc.SetEntryText("Urgency", ""), 0);  // empty text changes nothing
  EXPECT_EQ(iptc.EntryTextOrDefault("Urgency", ""), "1");

  EXPECT_EQ(iptc.SetEntryText("city", ""), 1);  // a new entry may start empty
  EXPECT_EQ(iptc.GetEntry(1).Name, "City");
  EXPECT_EQ(iptc.SetEntryText("NoSuchDataset", "x"), -1);
  // The record-version row is no dataset one can store.
  EXPECT_EQ(iptc.SetEntryText("SKIP", "x"), -1);
  EXPECT_EQ(iptc.EntryCount, 2);
}

TEST(IptcEdits, AppendEntryTextAddsACommaAndTheText) {
  TIPTCdata iptc(nullptr);
  ParseThreeEntries(iptc);
  EXPECT_EQ(iptc.AppendEntryText("city", "Thun"), 2);
  EXPECT_EQ(iptc.EntryTextOrDefault("City", ""), "Bern,Thun");
  // Empty text must not leave a trailing comma behind.
  EXPECT_EQ(iptc.AppendEntryText("City", ""), 2);
  EXPECT_EQ(iptc.EntryTextOrDefault("City", ""), "Bern,Thun");
  EXPECT_EQ(iptc.AppendEntryText("State", "BE"), 3);  // no entry yet: set
  EXPECT_EQ(iptc.EntryTextOrDefault("State", ""), "BE");
  // Neither an entry nor a table row has this name, so there is nothing to append to and nothing
  // to create from.
  EXPECT_EQ(iptc.AppendEntryText("Custom_7", "x"), -1);
  EXPECT_EQ(iptc.EntryCount, 4);
}

TEST(IptcEdits, StoreEntryTextReplacesJoinedDatasetsAndAppendsToOthers) {
  struct Case {
    const char* name;
    const char* text;
    std::int32_t index;
    const char* after;
  };
  constexpr Case cases[] = {
      {"Keywords", "x", 1, "x"},           // joined: replaced
      {"City", "x", 2, "Bern,x"},          // appended
      {"ObjectName", "x", 0, "Title,x"},   // appended
      {"SuppCategory", "x", 3, "x"},       // new entry
      {"State", "x", 3, "x"},              // new entry
      {"NoSuchDataset", "x", -1, nullptr}  // not a dataset
  };
  for (const Case& c : cases) {
    // A new object for each case, since text stored by one case would change what the next one
    // expects.
    TIPTCdata iptc(nullptr);
    ParseThreeEntries(iptc);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(iptc.StoreEntryText(c.name, c.text), c.index);
    // The unknown name has index -1, for which GetEntry would throw.
    if (c.after != nullptr) {
      EXPECT_EQ(iptc.GetEntry(c.index).DisplayText, c.after);
    }
    // Index 3 is the place after the three parsed entries, so that index alone means the count has
    // grown to 4.
    EXPECT_EQ(iptc.EntryCount, c.index == 3 ? 4 : 3);
  }
}

// A JPEG file with APP0, an APP13 segment holding these datasets, and the
// start of scan.
Bytes JpegWithDatasets(const Bytes& datasets) {
  // Takes the bare payload, not SignedSegment, which would put two length bytes of its own in
  // front.
  return exiftest::JpegBuilder().App0().App13(PhotoshopPayload(datasets)).Sos().Result();
}

class IptcLoad : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are initialised in declaration order by writing
  // into this directory.
  exiftest::TempDir Dir;
  std::string Bern = Dir.Write(
      "bern.jpg",
      JpegWithDatasets(Dataset(2, 90, "Bern") + Dataset(2, 25, "a") + Dataset(2, 25, "b")));
  std::string Thun = Dir.Write("thun.jpg", JpegWithDatasets(Dataset(2, 90, "Thun")));
  std::string NoApp13 =
      Dir.Write("plain.jpg", exiftest::JpegBuilder().App0().Com("comment").Sos().Result());
};

TEST_F(IptcLoad, ReadsTheFirstApp13SegmentIntoTheCallersObject) {
  TimgData container(255);
  TIPTCdata iptc(&container);
  ASSERT_TRUE(iptc.LoadFromFile(Bern));
  EXPECT_THAT(NamesAndTexts(iptc), ElementsAre(Pair("City", "Bern"), Pair("Keywords", "a,b")));
  EXPECT_EQ(container.StatusText, "<none>");
  ASSERT_NE(container.IptcSection, nullptr);
  // The container's own object for the file is another one, and unparsed.
  ASSERT_NE(container.IptcInfo, nullptr);
  // The load goes through the container, which makes an IPTC object of its own. The entries must
  // land in the object the caller used, and the other one stays empty.
  EXPECT_NE(container.IptcInfo.get(), &iptc);
  EXPECT_FALSE(container.IptcInfo->HasEntries());

  const std::string twoSegments =
      Dir.Write("two.jpg", exiftest::JpegBuilder()
                               .App13(PhotoshopPayload(Dataset(2, 90, "first")))
                               .App13(PhotoshopPayload(Dataset(2, 90, "second")))
                               .Sos()
                               .Result());
  // Loads a second file into the same object: the earlier entries are replaced, and the second
  // APP13 segment contributes nothing.
  ASSERT_TRUE(iptc.LoadFromFile(twoSegments));
  EXPECT_THAT(NamesAndTexts(iptc), ElementsAre(Pair("City", "first")));
}

TEST_F(IptcLoad, FileWithoutDatasetsLeavesTheListEmpty) {
  // Here an APP13 segment exists but holds a record-1 dataset alone, so it yields no entry and the
  // load reports false.
  const std::string unsignedNoDatasets = Dir.Write(
      "nodatasets.jpg",
      exiftest::JpegBuilder().App13(PhotoshopPayload(Dataset(1, 90, "x"))).Sos().Result());
  // The other cases are a file without APP13, a path that was not written, and good JPEG bytes
  // under the extension .jfif.
  const std::string cases[] = {NoApp13, unsignedNoDatasets, (Dir.Path / "missing.jpg").string(),
                               Dir.Write("bern.jfif", JpegWithDatasets(Dataset(2, 90, "Bern")))};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    TimgData container(255);
    TIPTCdata iptc(&container);
    // Planted so that an empty list afterwards proves that the failed load cleared it.
    iptc.SetEntryText("City", "stale");
    EXPECT_FALSE(iptc.LoadFromFile(path));
    EXPECT_EQ(iptc.EntryCount, 0);
  }
  // Without a container there is nothing to load through: the result is false for a good file too,
  // and the list is cleared all the same.
  TIPTCdata detached(nullptr);
  detached.SetEntryText("City", "stale");
  EXPECT_FALSE(detached.LoadFromFile(Bern));
  EXPECT_FALSE(detached.HasEntries());
}

// The container's load frees its previous IPTC object; called on that very
// object, the load must neither use it after it is freed nor leak it. ASan
// watches both.
TEST_F(IptcLoad, OnTheContainersOwnObjectKeepsThatObjectAlive) {
  TimgData container(255);
  ASSERT_TRUE(container.LoadMetadata(Bern));
  // The raw pointer is kept to compare identity, since a replaced object could hold the same
  // entries and go unnoticed.
  TIPTCdata* own = container.IptcInfo.get();
  ASSERT_NE(own, nullptr);

  ASSERT_TRUE(own->LoadFromFile(Thun));
  EXPECT_EQ(container.IptcInfo.get(), own);
  EXPECT_THAT(NamesAndTexts(*own), ElementsAre(Pair("City", "Thun")));
  // After the load, object and container must agree on the segment, so the kept object cannot
  // still hold the bytes of the previous file.
  EXPECT_EQ(own->IptcBuffer, container.IptcSection->SegmentBytes);

  // A file without APP13: the object stays the container's, empty.
  EXPECT_FALSE(own->LoadFromFile(NoApp13));
  // The container has no segment now, yet it must still own the object the call is running on.
  EXPECT_EQ(container.IptcInfo.get(), own);
  EXPECT_EQ(container.IptcSection, nullptr);
  EXPECT_FALSE(own->HasEntries());

  ASSERT_TRUE(own->LoadFromFile(Bern));
  EXPECT_EQ(own->EntryTextOrDefault("Keywords", ""), "a,b");

  // The container's next load frees it as usual.
  EXPECT_TRUE(container.LoadMetadata(NoApp13));
  // From here on own points to a destroyed object, so just the container's pointer may be
  // examined.
  EXPECT_EQ(container.IptcInfo, nullptr);
}

}  // namespace
