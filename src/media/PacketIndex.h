#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

// Where a stream's packets start, by byte and by timestamp, noted while the
// open reads every packet. For demuxers whose timestamps after a seek are
// guesses (raw MP3, ADTS AAC, AC-3, Ogg's last page), a seek goes to a noted
// packet by byte and counts timestamps on from the note. Ogg notes the first
// packet of a page, the place its packets carry.
class PacketIndex {
 public:
  struct Entry {
    std::int64_t pos = 0;  // byte offset of the packet in the file
    std::int64_t ts = 0;   // its timestamp, as a read from the start gives it
    bool operator==(const Entry&) const = default;
  };

  // Every stride-th packet is kept: a seek then decodes up to stride - 1
  // packets more, and the index takes 16 / stride bytes a packet.
  static constexpr int kStride = 4;

  // Notes the next packet of the stream, in file order. Inline: the open's
  // scan calls it for every packet of the file.
  void add(std::int64_t pos, std::int64_t ts) {
    if (m_untilNext-- == 0) {
      m_entries.push_back({pos, ts});
      m_untilNext = kStride - 1;
    }
  }
  // Gives back the room the last block holds beyond the entries.
  void finish() { m_entries.shrink_to_fit(); }
  void clear();
  bool empty() const { return m_entries.empty(); }
  // The entries and their share of the last block.
  std::size_t memoryBytes() const;

  // The packet to start decoding from so that everything from timestamp ts
  // on decodes as from the start: the last noted packet at or before ts,
  // less at least backBytes more bytes; the first packet when there are not
  // as many. Nullopt when the index is empty.
  std::optional<Entry> startFor(std::int64_t ts, std::int64_t backBytes) const;
  bool isFirst(const Entry& e) const { return !empty() && e.pos == m_entries.front().pos; }
  Entry first() const { return m_entries.front(); }
  bool operator==(const PacketIndex& other) const { return m_entries == other.m_entries; }

 private:
  // Blocks, not one array: growing never copies the entries or touches new
  // pages beyond what they fill, which would cost the open's scan a tenth.
  std::deque<Entry> m_entries;
  int m_untilNext = 0;  // packets to pass over before the next is noted
};
