#pragma once

// The records of a Canon CIFF heap (CRW files, CIFF 1.0): a heap's record
// table stands at its end, its offset in the heap's last four bytes; records
// of two data types are heaps of their own. Read from a source by offset, so
// that a walk reads the tables and the values it wants, not the raw data.

#include <cstdint>
#include <functional>

#include "HeifBoxes.h"

struct TCiffRecord {
  std::uint16_t Type = 0;  // with its data type bits; the tag is Type & 0x3FFF
  std::uint64_t At = 0;    // the value's file offset (in the record itself for short values)
  std::uint64_t Length = 0;
};

// The file offset of a CRW's root heap and the end of the file, when source
// starts as a CRW ("II", the header length, "HEAPCCDR").
bool CiffRootHeap(const THeifSource& source, std::uint64_t& begin, std::uint64_t& end);

// Calls visit with every record of the heap [begin, end) and of the heaps it
// holds, none of whose value lies outside its heap. Nesting, the number of
// records and tables cut by the end of the file end the walk where they
// occur.
void WalkCiffHeap(const THeifSource& source, std::uint64_t begin, std::uint64_t end,
                  const std::function<void(const TCiffRecord&)>& visit);
