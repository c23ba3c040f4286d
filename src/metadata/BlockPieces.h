#pragma once

// Pieces of a block, as ranges of its 1-based positions: the parts a
// time-only read has taken from the file, or the parts its walk wants next.
// A fixed number, so that keeping them allocates nothing; a set that runs
// out of room says so and its reader reads the whole block instead.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

struct TBlockRange {
  std::int64_t First = 0;
  std::int64_t Last = 0;  // inclusive
  bool operator==(const TBlockRange&) const = default;
};

class TBlockPieces {
 public:
  static constexpr std::size_t Capacity = 8;

  // True when every position first..last lies in the pieces.
  bool Holds(std::int64_t first, std::int64_t last) const {
    for (std::size_t i = 0; i < Count; ++i) {
      if (Ranges[i].First > first) return false;  // sorted: nothing before covers first
      if (Ranges[i].Last >= first) {
        if (Ranges[i].Last >= last) return true;
        first = Ranges[i].Last + 1;
      }
    }
    return false;
  }

  // Adds first..last, merged with the pieces it touches; false (nothing
  // added, Overflowed set) when it would need a piece more than Capacity.
  bool Add(std::int64_t first, std::int64_t last) {
    if (first > last) return true;
    std::size_t i = 0;
    while (i < Count && Ranges[i].Last + 1 < first) ++i;
    std::size_t j = i;
    while (j < Count && Ranges[j].First <= last + 1) {
      first = std::min(first, Ranges[j].First);
      last = std::max(last, Ranges[j].Last);
      ++j;
    }
    if (i == j) {  // touches none: a piece of its own at i
      if (Count == Capacity) {
        Overflowed = true;
        return false;
      }
      std::copy_backward(Ranges.begin() + long(i), Ranges.begin() + long(Count),
                         Ranges.begin() + long(Count + 1));
      ++Count;
    } else {  // pieces i..j-1 become one
      std::copy(Ranges.begin() + long(j), Ranges.begin() + long(Count),
                Ranges.begin() + long(i + 1));
      Count -= j - i - 1;
    }
    Ranges[i] = {first, last};
    return true;
  }

  void Clear() {
    Count = 0;
    Overflowed = false;
  }
  bool Empty() const { return Count == 0 && !Overflowed; }

  std::size_t Size() const { return Count; }
  const TBlockRange& operator[](std::size_t i) const { return Ranges[i]; }

  bool Overflowed = false;

 private:
  std::array<TBlockRange, Capacity> Ranges{};
  std::size_t Count = 0;
};
