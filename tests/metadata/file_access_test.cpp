// How the reader takes bytes from a file: the forward reader's offset, its
// reads at an offset that leave the stream where it was, and the set of
// pieces a time-only read keeps of a block.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "BlockPieces.h"
#include "ExifBuilder.h"
#include "FileReader.h"

// Found by gtest beside the type: a failure shows the ranges.
void PrintTo(const TBlockRange& r, std::ostream* out) {
  *out << r.First << ".." << r.Last;
}

namespace {

std::vector<TBlockRange> RangesOf(const TBlockPieces& pieces) {
  std::vector<TBlockRange> ranges;
  for (std::size_t i = 0; i < pieces.Size(); ++i) ranges.push_back(pieces[i]);
  return ranges;
}

}  // namespace

TEST(BlockPiecesTest, AddsKeepThePiecesSortedApartAndMergedWhereTheyMeet) {
  struct TCase {
    const char* Name;
    std::vector<TBlockRange> Added;
    std::vector<TBlockRange> Expected;
  };
  const TCase cases[] = {
      {"apart, out of order", {{50, 60}, {10, 20}, {30, 40}}, {{10, 20}, {30, 40}, {50, 60}}},
      {"touching ends merge", {{10, 20}, {21, 30}, {5, 9}}, {{5, 30}}},
      {"one bridging several", {{10, 20}, {30, 40}, {50, 60}, {15, 55}}, {{10, 60}}},
      {"inside one", {{10, 60}, {20, 30}}, {{10, 60}}},
      {"a gap of one stays", {{10, 20}, {22, 30}}, {{10, 20}, {22, 30}}},
      {"empty range ignored", {{10, 20}, {40, 30}}, {{10, 20}}},
  };
  for (const TCase& c : cases) {
    TBlockPieces pieces;
    for (const TBlockRange& r : c.Added) EXPECT_TRUE(pieces.Add(r.First, r.Last)) << c.Name;
    EXPECT_EQ(RangesOf(pieces), c.Expected) << c.Name;
  }
}

TEST(BlockPiecesTest, HoldsOnlyRangesWhollyCoveredAndSaysWhenItRunsOutOfRoom) {
  TBlockPieces pieces;
  pieces.Add(10, 20);
  pieces.Add(21, 30);  // merged: 10..30
  pieces.Add(40, 50);
  EXPECT_TRUE(pieces.Holds(10, 30));
  EXPECT_TRUE(pieces.Holds(45, 45));
  EXPECT_FALSE(pieces.Holds(9, 12));
  EXPECT_FALSE(pieces.Holds(25, 41));  // the gap 31..39 is not held
  EXPECT_FALSE(pieces.Holds(50, 51));
  EXPECT_FALSE(pieces.Holds(60, 70));

  TBlockPieces full;
  for (std::int64_t k = 0; k < std::int64_t(TBlockPieces::Capacity); ++k)
    ASSERT_TRUE(full.Add(100 * k, 100 * k + 10));
  EXPECT_FALSE(full.Overflowed);
  // One more piece apart is refused and marks the set; one that merges is not.
  EXPECT_FALSE(full.Add(5000, 5010));
  EXPECT_TRUE(full.Overflowed);
  EXPECT_FALSE(full.Holds(5000, 5010));
  EXPECT_TRUE(full.Add(11, 20));
  EXPECT_TRUE(full.Holds(0, 20));
  EXPECT_FALSE(full.Empty());
  full.Clear();
  EXPECT_TRUE(full.Empty());
}

TEST(FileReaderTest, OffsetFollowsEveryReadAndReadAtLeavesTheStreamWhereItWas) {
  exiftest::TempDir dir;
  std::string bytes(20000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
  const std::string path = dir.Write("f.bin", bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    TFileReader file(fd, TFileReader::TimeFirstBytes);
    EXPECT_EQ(file.PeekStart(4), bytes.substr(0, 4));
    EXPECT_EQ(file.Offset(), 0u);
    EXPECT_EQ(file.ReadByte(), static_cast<unsigned char>(bytes[0]));
    EXPECT_EQ(file.TakeHeld(99), bytes.substr(1, 99));
    EXPECT_EQ(file.Offset(), 100u);
    // A read past what the first read held, then a skip past the buffer.
    std::string got(5000, '\0');
    ASSERT_EQ(file.Read(got.data(), got.size()), got.size());
    EXPECT_EQ(got, bytes.substr(100, 5000));
    EXPECT_EQ(file.Offset(), 5100u);
    file.Skip(9000);
    EXPECT_EQ(file.Offset(), 14100u);

    // Reads at an offset, behind and ahead, and cut by the end of the file.
    std::string piece(300, '\0');
    EXPECT_EQ(file.ReadAt(4000, piece.data(), piece.size()), piece.size());
    EXPECT_EQ(piece, bytes.substr(4000, 300));
    EXPECT_EQ(file.ReadAt(19900, piece.data(), piece.size()), 100u);
    EXPECT_EQ(piece.substr(0, 100), bytes.substr(19900));
    EXPECT_EQ(file.ReadAt(25000, piece.data(), piece.size()), 0u);
    // The stream goes on where it stood.
    EXPECT_EQ(file.Offset(), 14100u);
    EXPECT_EQ(file.ReadByte(), static_cast<unsigned char>(bytes[14100]));
    EXPECT_EQ(file.Offset(), 14101u);
  }
  ::close(fd);
}

TEST(FileReaderTest, ExtensionWrittenIntoABufferIsTheLowerCasedOneOrNothingWhenTooLong) {
  struct TCase {
    std::string Path;
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {"/photos/IMG_0001.JPG", ".jpg"},
      {"/photos/a.b/IMG", ""},              // the dot of a folder is no extension
      {"/photos/archive.tar.CR3", ".cr3"},  // the last dot only
      {"name.", "."},
      {"/photos/x.ABCDEFGHIJKLMNO", ".abcdefghijklmno"},  // 16 bytes: fits
      {"/photos/x.ABCDEFGHIJKLMNOP", ""},                 // 17: too long
  };
  for (const TCase& c : cases) {
    char buffer[16];
    EXPECT_EQ(LowerExtensionInto(c.Path, buffer), c.Expected) << c.Path;
    // Where it fits, the one for the read agrees with the one that allocates.
    if (!c.Expected.empty()) {
      EXPECT_EQ(LowerExtension(c.Path), c.Expected) << c.Path;
    }
  }
}
