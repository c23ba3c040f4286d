#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TagEntry.h"

class TimgData;

// The IPTC datasets of a file's APP13 segment, with lookups and in-memory
// edits by name.
class TIPTCdata {
 public:
  explicit TIPTCdata(TimgData* container);
  virtual ~TIPTCdata();

  std::int32_t EntryCapacity = 0;
  TimgData* Container = nullptr;  // not owned
  std::int32_t EntryCount = 0;
  std::vector<TTagEntry> EntryList;
};
