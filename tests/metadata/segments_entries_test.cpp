// The two walks every reader of a photo's structure shares: the segments of
// a JPEG stream and the entries of a TIFF directory, over hostile lengths,
// counts and pointers.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Errors.h"
#include "ExifBuilder.h"
#include "IfdEntries.h"
#include "JpegSegments.h"

namespace {

using exiftest::ByteWriter;

// Takes int because a value such as 0xFF would not fit a signed char inside braces. Appending one
// char at a time also keeps zero bytes.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

struct TSeen {
  int Marker;
  std::int64_t Offset;
  // An owned copy, so the record does not depend on the stream after the walk.
  std::string Payload;
  // Lets EXPECT_EQ compare whole vectors of segments, including their order and number.
  bool operator==(const TSeen&) const = default;
};

std::vector<TSeen> Walk(const std::string& jpeg) {
  std::vector<TSeen> seen;
  TJpegSegments segments(jpeg);
  TJpegSegment segment;
  // The same segment object is filled again by each call, so its contents are copied before the
  // next one. The loop ends at the first false, whether the stream ended or was malformed.
  while (segments.Next(segment))
    seen.push_back({segment.Marker, segment.Offset, std::string(segment.Payload)});
  return seen;
}

TEST(JpegSegmentsTest, YieldsWhatTheStreamHoldsAndStopsAtEveryHostileLength) {
  const std::string soi = Bytes({0xFF, 0xD8});
  const std::string app0 = Bytes({0xFF, 0xE0, 0x00, 0x05}) + "abc";  // payload at 6
  // A length counts its own two bytes: 00 05 means three bytes of payload, 00 02 none, and 0 or 1
  // cannot be valid. Offsets count from the start of the stream, so three fill bytes move the
  // payload from 6 to 9. In the case one past the stream, length 6 asks for four bytes where three
  // remain.
  const struct {
    const char* Name;
    std::string Jpeg;
    std::vector<TSeen> Expected;
  } cases[] = {
      {"no SOI", Bytes({0xFF, 0xE0, 0x00, 0x02}), {}},
      {"SOI alone", soi, {}},
      {"one segment, then the end", soi + app0, {{0xE0, 6, "abc"}}},
      {"an empty payload", soi + Bytes({0xFF, 0xFE, 0x00, 0x02}), {{0xFE, 6, ""}}},
      {"fill bytes before the marker", soi + Bytes({0xFF, 0xFF, 0xFF}) + app0, {{0xE0, 9, "abc"}}},
      {"start of scan ends the walk",
       soi + app0 + Bytes({0xFF, 0xDA, 0x00, 0x02}) + app0,
       {{0xE0, 6, "abc"}}},
      {"end of image ends the walk", soi + Bytes({0xFF, 0xD9}) + app0, {}},
      {"a length of 0", soi + app0 + Bytes({0xFF, 0xE1, 0x00, 0x00}) + app0, {{0xE0, 6, "abc"}}},
      {"a length of 1", soi + app0 + Bytes({0xFF, 0xE1, 0x00, 0x01}) + app0, {{0xE0, 6, "abc"}}},
      {"a length one past the stream",
       soi + app0 + Bytes({0xFF, 0xE1, 0x00, 0x06}) + "abc",
       {{0xE0, 6, "abc"}}},
      {"the largest length", soi + Bytes({0xFF, 0xE1, 0xFF, 0xFF}) + "abc", {}},
      {"a length that just fits",
       soi + Bytes({0xFF, 0xE1, 0x00, 0x05}) + "abc",
       {{0xE1, 6, "abc"}}},
      {"a head cut inside its length", soi + app0 + Bytes({0xFF, 0xE1, 0x00}), {{0xE0, 6, "abc"}}},
      {"a head cut after its marker", soi + app0 + Bytes({0xFF, 0xE1}), {{0xE0, 6, "abc"}}},
      {"fill bytes up to the end", soi + app0 + Bytes({0xFF, 0xFF}), {{0xE0, 6, "abc"}}},
      {"a byte where a marker should stand",
       soi + app0 + Bytes({0x00, 0xE1, 0x00, 0x02}),
       {{0xE0, 6, "abc"}}},
  };
  // Comparing the whole list shows both halves of the rule: segments before the bad spot are still
  // delivered, and nothing after it is, even where a valid segment follows.
  for (const auto& c : cases) EXPECT_EQ(Walk(c.Jpeg), c.Expected) << c.Name;
}

// The bytes of a string one at a time, as the file reader gives them.
struct TStringBytes {
  std::string Data;
  std::size_t Pos = 0;
  // The cast to unsigned char keeps a data byte FF at 255; as a negative char it would be taken
  // for the -1 that signals the end. Pos stays at the end, so further calls keep returning -1.
  int ReadByte() { return Pos < Data.size() ? static_cast<unsigned char>(Data[Pos++]) : -1; }
};

TEST(JpegSegmentsTest, TheHeadReaderTakesAByteWithoutItsPrefixAsTheMarkerOnlyWhenAllowed) {
  for (const TMarkerPrefix prefix : {TMarkerPrefix::Optional, TMarkerPrefix::Required}) {
    // After the start marker FF D8 comes E1 without its FF prefix and the length 01 02, then a
    // fill byte, the marker FF FE and the length 00 02.
    TStringBytes bytes{Bytes({0xFF, 0xD8, 0xE1, 0x01, 0x02, 0xFF, 0xFF, 0xFE, 0x00, 0x02})};
    ASSERT_TRUE(ReadJpegStart(bytes));
    TJpegSegment head;
    const bool read = ReadJpegSegmentHead(bytes, prefix, head);
    if (prefix == TMarkerPrefix::Required) {
      EXPECT_FALSE(read);
      // Required refuses E1 at once, so there are no further heads to check for this prefix.
      continue;
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(head.Marker, 0xE1);
    EXPECT_EQ(head.Length, 0x0102);
    // The head reader does not skip a payload. The second head starts right after the first
    // length, although that length claims 258 bytes; skipping is left to the caller.
    ASSERT_TRUE(ReadJpegSegmentHead(bytes, prefix, head));
    EXPECT_EQ(head.Marker, 0xFE);
    EXPECT_EQ(head.Length, 2);
    EXPECT_FALSE(ReadJpegSegmentHead(bytes, prefix, head));  // the end
  }
}

// A directory at block position 1: count, entries, next offset, then pad.
std::string Directory(const ByteWriter& w, int count, int entriesWritten, bool withNext,
                      std::uint32_t next = 0) {
  // The stated count is separate from the number of entries written, so a directory can claim more
  // entries than it holds.
  std::string d = w.Word(std::uint16_t(count));
  // Each entry takes 12 bytes: tag, type 3, a count of 1, and a value of 7 + i in the first half
  // of the four-byte field.
  for (int i = 0; i < entriesWritten; ++i)
    d += w.Word(std::uint16_t(0x0100 + i)) + w.Word(3) + w.Long(1) + w.Word(std::uint16_t(7 + i)) +
         w.Word(0);
  if (withNext) d += w.Long(next);
  return d;
}

TEST(IfdEntriesTest, ReadsEntriesInBothByteOrdersUpToTheFirstOutsideTheBlock) {
  for (const bool bigEndian : {false, true}) {
    const ByteWriter w(bigEndian);
    const struct {
      const char* Name;
      std::string Block;
      int Readable;     // entries read before the first that throws
      bool NextInside;  // the next-directory offset can be read
    } cases[] = {
        {"whole", Directory(w, 3, 3, true, 0x20), 3, true},
        {"no next offset", Directory(w, 3, 3, false), 3, false},
        {"next offset cut", Directory(w, 3, 3, false) + "\x01\x02", 3, false},
        {"count beyond the block", Directory(w, 5, 2, false), 2, false},
        {"largest count", Directory(w, 0xFFFF, 1, false), 1, false},
        {"entry cut inside its count", Directory(w, 2, 1, false) + w.Word(0x0200) + w.Word(3), 1,
         false},
        {"no entries", Directory(w, 0, 0, true, 0), 0, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (bigEndian ? " MM" : " II"));
      tEndInd block;
      block.BigEndian = bigEndian;
      block.Block = c.Block;
      // Opening succeeds even with a count of 0xFFFF, because the bounds are checked when an entry
      // or the next offset is read. Positions count from 1, so this is the first byte of the
      // block.
      const TIfdEntries directory(block, 1);
      for (int i = 0; i < c.Readable; ++i) {
        const TIfdEntry entry = directory.Entry(i);
        EXPECT_EQ(entry.Tag, 0x0100 + i);
        EXPECT_EQ(entry.Type, 3);
        EXPECT_EQ(entry.Count, 1u);
        // The first entry follows the two count bytes, at 1 + 2 = 3, and each further one lies 12
        // bytes later.
        EXPECT_EQ(entry.Position, 3 + 12 * i);
        EXPECT_EQ(directory.FieldWord(entry), 7 + i);
      }
      // When all counted entries are readable, the next index would be outside the count rather
      // than outside the block, which is a different check.
      if (c.Readable < directory.Count()) {
        EXPECT_THROW(directory.Entry(c.Readable), ReadError);
      }
      if (c.NextInside) {
        EXPECT_EQ(directory.NextOffset(), c.Readable == 0 ? 0u : 0x20u);
      } else {
        // The next offset stands after the stated number of entries, not the written ones. For a
        // count of 0xFFFF that is position 3 + 12 * 65535 = 786423, far past the block.
        EXPECT_THROW(directory.NextOffset(), ReadError);
      }
    }
  }
}

TEST(IfdEntriesTest, RefusesStartsAndIndexesOutsideTheDirectory) {
  const ByteWriter w(false);
  const std::string bytes = Directory(w, 1, 1, true, 0x7FFFFFF0);
  tEndInd block;
  block.Block = bytes;
  // The block has 18 bytes, so a start at 18 leaves one byte where the count needs two. The
  // extreme values would overflow a bounds check that adds to the start before comparing.
  for (const std::int64_t start :
       {std::int64_t(0), std::int64_t(-1), std::int64_t(bytes.size()),
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()})
    EXPECT_THROW(TIfdEntries(block, start), ReadError) << start;

  const TIfdEntries directory(block, 1);
  EXPECT_THROW(directory.Entry(1), ReaderError);
  EXPECT_THROW(directory.Entry(-1), ReaderError);
  // A next offset far past the block is read as it stands; the directory it
  // names cannot be opened.
  const std::uint32_t next = directory.NextOffset();
  EXPECT_EQ(next, 0x7FFFFFF0u);
  // Offsets count from 0 and positions from 1, hence the added one.
  EXPECT_THROW(TIfdEntries(block, std::int64_t(next) + 1), ReadError);
}

TEST(IfdEntriesTest, ValueBytesNeverWrapAndSayWhereTheValueStands) {
  const ByteWriter w(true);
  const std::string bytes =
      w.Word(3) +                                                         //
      w.Word(0x0110) + w.Word(12) + w.Long(0xFFFFFFFF) + w.Long(8) +      // DOUBLE
      w.Word(0x0111) + w.Word(2) + w.Long(4) + std::string("abc\0", 4) +  // in the entry
      w.Word(0x0112) + w.Word(99) + w.Long(5) + w.Long(0);                // unknown type
  tEndInd block;
  block.BigEndian = true;
  block.Block = bytes;
  const TIfdEntries directory(block, 1);
  // The product is 34359738360. In 32 bits it would wrap to 4294967288, so the size has to be
  // computed in 64 bits.
  EXPECT_EQ(directory.Entry(0).ValueBytes(), std::int64_t(0xFFFFFFFF) * 8);
  const TIfdEntry ascii = directory.Entry(1);
  EXPECT_EQ(ascii.ValueBytes(), 4);
  // Four bytes fit the value field, so the text stands in the entry itself: the entry begins at 3
  // + 12 = 15 and its field eight bytes later, at 23.
  EXPECT_EQ(block.BytesAt(ascii.FieldPosition(), 4), std::string_view("abc\0", 4));
  // A type without a known component size gives 0 bytes whatever its count says, here 5.
  EXPECT_EQ(directory.Entry(2).ValueBytes(), 0);
}

}  // namespace
