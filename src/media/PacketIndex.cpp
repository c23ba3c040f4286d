/*
 * Turns the noted packets into a place to start decoding by two binary searches, first on
 * timestamp and then on byte offset, so both must rise in the order the packets were added.
 */
#include "PacketIndex.h"

#include <algorithm>

void PacketIndex::clear() {
  m_entries.clear();
  m_entries.shrink_to_fit();
  // At 0 the next add() notes its packet, so a refilled index starts from its first packet again.
  m_untilNext = 0;
}

std::size_t PacketIndex::memoryBytes() const {
  // libstdc++ keeps 512-byte blocks and a map of pointers to them.
  constexpr std::size_t kBlock = 512;
  const std::size_t blocks = (m_entries.size() * sizeof(Entry) + kBlock - 1) / kBlock;
  return blocks * (kBlock + sizeof(void*));
}

std::optional<PacketIndex::Entry> PacketIndex::startFor(std::int64_t ts,
                                                        std::int64_t backBytes) const {
  if (m_entries.empty()) return std::nullopt;
  auto at = std::upper_bound(m_entries.begin(), m_entries.end(), ts,
                             [](std::int64_t t, const Entry& e) { return t < e.ts; });
  if (at == m_entries.begin()) return m_entries.front();
  --at;
  const std::int64_t limit = at->pos - backBytes;
  // With packets at 0, 400, 800 and 1200, `at` on 1200 and backBytes 500, the limit is 700 and the
  // packet at 400 is given.
  auto start = std::upper_bound(m_entries.begin(), at + 1, limit,
                                [](std::int64_t p, const Entry& e) { return p < e.pos; });
  if (start == m_entries.begin()) return m_entries.front();
  return *(start - 1);
}
