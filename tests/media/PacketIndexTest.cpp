#include <gtest/gtest.h>

#include <cstdint>

#include "PacketIndex.h"

namespace {

// Forty packets of 100 bytes and 1000 ticks each, the first at byte 0.
PacketIndex FortyPackets() {
  PacketIndex index;
  for (std::int64_t k = 0; k < 40; ++k) index.add(100 * k, 1000 * k);
  index.finish();
  return index;
}

struct StartCase {
  std::int64_t ts;
  std::int64_t backBytes;
  std::int64_t startPos;  // of the packet decoding starts from
};

TEST(PacketIndex, StartsAtOrBeforeTheTargetAndFarEnoughBack) {
  const PacketIndex index = FortyPackets();
  // Every fourth packet is noted: 0, 400, ..., 3600.
  constexpr StartCase cases[] = {
      {25000, 0, 2400},    // the noted packet at or before the target
      {24000, 0, 2400},    // exactly on a noted packet
      {23999, 0, 2000},    //   and one tick before it
      {25000, 1, 2000},    // any bytes back go to an earlier noted packet
      {25000, 800, 1600},  // exactly that many bytes back
      {25000, 801, 1200},  //   and one more
      {25000, 2400, 0},    // back to the first packet
      {25000, 100000, 0},  // not as many bytes in the file: the first
      {-5, 0, 0},          // before the first packet
      {999999, 0, 3600},   // past the last
      {999999, 3000, 400},
  };
  for (const StartCase& c : cases) {
    const auto start = index.startFor(c.ts, c.backBytes);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->pos, c.startPos) << c.ts << " " << c.backBytes;
    EXPECT_EQ(start->ts, start->pos * 10) << c.ts << " " << c.backBytes;
    EXPECT_EQ(index.isFirst(*start), c.startPos == 0) << c.ts << " " << c.backBytes;
  }
}

TEST(PacketIndex, EmptyHasNoStartAndNoMemory) {
  PacketIndex index = FortyPackets();
  EXPECT_GT(index.memoryBytes(), 0u);
  index.clear();
  EXPECT_FALSE(index.startFor(0, 0).has_value());
  EXPECT_EQ(index.memoryBytes(), 0u);
}

}  // namespace
