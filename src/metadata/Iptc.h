#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ImgData.h"
#include "TagEntry.h"

class TimgData;

// The known IPTC IIM datasets (records 2 and 8), one row each: RecordNumber,
// Tag (the dataset number), Name, Description and Size (the dataset's maximum
// length in bytes). Row 0, 2:0 "SKIP", is the record version, never an entry.
inline constexpr int IptcDatasetRows = 49;
extern const TTagEntry IptcDatasetTable[IptcDatasetRows];

// Datasets of record 2 whose repeated occurrences are joined into one entry:
// supplemental categories (20) and keywords (25).
inline constexpr std::array<std::uint16_t, 2> JoinedDatasets{20, 25};
bool IsJoinedDataset(std::uint16_t tag);

// The IPTC datasets of a file's APP13 segment, with lookups and in-memory
// edits by name. Nothing here writes a file.
class TIPTCdata {
 public:
  explicit TIPTCdata(TimgData* container);
  virtual ~TIPTCdata();
  TIPTCdata(const TIPTCdata&) = delete;
  TIPTCdata& operator=(const TIPTCdata&) = delete;

  // Index of the first entry with this name (ASCII letters compared without
  // case); -1 if none.
  virtual std::int32_t FindEntryIndex(const std::string& name) const;
  // Removes the entry FindEntryIndex finds; later entries move down by one.
  virtual void RemoveEntry(const std::string& name);
  // Replaces the text of the named entry (an empty text changes nothing), or
  // adds an entry copied from the dataset table. Index, or -1 when the name is
  // neither an entry nor a known dataset.
  virtual std::int32_t SetEntryText(const std::string& name, const std::string& text);
  // Appends "," and the text to the named entry, or sets it as SetEntryText.
  virtual std::int32_t AppendEntryText(const std::string& name, const std::string& text);
  // Keywords and supplemental categories are set, every other dataset is
  // appended to; -1 for a name the dataset table does not know.
  virtual std::int32_t StoreEntryText(const std::string& name, const std::string& text);
  virtual std::string EntryTextOrDefault(const std::string& name,
                                         const std::string& defaultText) const;
  // Reads the file through the container and parses its first APP13 segment
  // into this object. True when it gave at least one entry.
  virtual bool LoadFromFile(const std::string& path);

  // A copy of the entry at 0 <= index < EntryCount; throws std::out_of_range
  // otherwise.
  TTagEntry GetEntry(std::int32_t index) const;
  // Index of the first IptcDatasetTable row with this name (ASCII letters
  // compared without case); -1 if none.
  static std::int32_t FindDatasetIndex(const std::string& name);
  // Stores an entry at the end unless its Tag is 0. Index of the stored entry,
  // or -1 when it was not stored.
  std::int32_t AppendEntry(const TTagEntry& entry);
  // Reads the datasets of an APP13 segment (the two length bytes, then the
  // payload) into the entry list, which it clears first.
  void ParseIptcData(std::string_view segment);
  // Reads the dataset whose record-number byte is at position p of IptcBuffer
  // (1-based, as tEndInd counts) and moves p past it. An entry with Tag 0 stands for a dataset
  // that is not kept.
  TTagEntry ReadDataset(std::int64_t& p) const;
  void ClearEntries();
  bool HasEntries() const { return EntryCount > 0; }

  std::int32_t EntryCapacity = 0;  // grows by 25
  TimgData* Container = nullptr;   // not owned
  std::int32_t EntryCount = 0;
  std::vector<TTagEntry> EntryList;  // the EntryCount entries in use
  // The copy of the APP13 segment that the last parse read; kept until the
  // next parse.
  std::string IptcBuffer;

 private:
  std::int32_t InUse() const;
  // The one checked reader over IptcBuffer.
  tEndInd SegmentReader() const;
};
