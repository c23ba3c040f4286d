#include "Iptc.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "AsciiText.h"
#include "Errors.h"
#include "ImgData.h"

namespace {

TTagEntry Row(std::uint16_t record, std::uint16_t dataset, const char* name,
              const char* description, std::int32_t size) {
  TTagEntry row;
  row.RecordNumber = record;
  row.Tag = dataset;
  row.Name = name;
  // A dataset without a label of its own shows its name.
  row.Description = *description != '\0' ? description : name;
  row.Size = size;
  return row;
}

// IPTC IIM: every dataset starts with this tag marker.
constexpr unsigned TagMarker = 0x1C;
constexpr std::string_view PhotoshopSignature = "Photoshop 3.0";
// Where the dataset search starts in a segment without the signature: past
// the length field and the "Photoshop" resource header.
constexpr std::int64_t UnsignedSearchStart = 13;
constexpr std::int32_t CustomDatasetSize = 64;

}  // namespace

const TTagEntry IptcDatasetTable[IptcDatasetRows] = {
    Row(2, 0, "SKIP", "Record Version", 64),
    Row(2, 3, "ObjectType", "Object Type Ref", 67),
    Row(2, 4, "ObjectAttr", "Object Attribute Ref", 67),
    Row(2, 5, "ObjectName", "Object name", 64),
    Row(2, 7, "EditStatus", "Edit Status", 64),
    Row(2, 8, "EditorialUpdate", "Editorial Update", 2),
    Row(2, 10, "Urgency", "", 1),
    Row(2, 12, "SubRef", "Subject Reference", 236),
    Row(2, 15, "Category", "", 3),
    Row(2, 20, "SuppCategory", "Supplemental category", 32),
    Row(2, 22, "FixtureID", "Fixture ID", 32),
    Row(2, 25, "Keywords", "", 64),
    Row(2, 26, "ContentLocCode", "Content Location Code", 3),
    Row(2, 27, "ContentLocName", "Content Location Name", 64),
    Row(2, 30, "ReleaseDate", "Release Date", 8),
    Row(2, 35, "ReleaseTime", "Release Time", 11),
    Row(2, 37, "ExpireDate", "Expiration Date", 8),
    Row(2, 38, "ExpireTime", "Expiration Time", 11),
    Row(2, 40, "SpecialInstru", "Special Instructions", 256),
    Row(2, 42, "ActionAdvised", "Action Advised", 2),
    Row(2, 45, "RefService", "Reference Service", 10),
    Row(2, 47, "RefDate", "Reference Date", 8),
    Row(2, 50, "RefNumber", "Reference Number", 8),
    Row(2, 55, "DateCreated", "Date created", 8),
    Row(2, 60, "TimeCreated", "Time created", 11),
    Row(2, 62, "DigitizeDate", "Digital Creation Date", 8),
    Row(2, 63, "DigitizeTime", "Digital Creation Time", 11),
    Row(2, 65, "OriginatingProgram", "Originating Program", 32),
    Row(2, 70, "ProgramVersion", "Program version", 10),
    Row(2, 75, "ObjectCycle", "Object Cycle", 1),
    Row(2, 80, "ByLine", "", 32),
    Row(2, 85, "ByLineTitle", "ByLine Title", 32),
    Row(2, 90, "City", "", 32),
    Row(2, 92, "SubLocation", "Sublocation", 32),
    Row(2, 95, "State", "Province/State", 32),
    Row(2, 100, "LocationCode", "Country/Primary Location Code", 3),
    Row(2, 101, "LocationName", "Country/Primary Location Name", 64),
    Row(2, 103, "TransmissionRef", "Original Transmission Reference", 32),
    Row(2, 105, "ImageHeadline", "Image headline", 256),
    Row(2, 110, "ImageCredit", "Image credit", 32),
    Row(2, 115, "Source", "", 32),
    Row(2, 116, "Copyright", "Copyright Notice", 128),
    Row(2, 118, "Contact", "", 128),
    Row(2, 120, "ImageCaption", "Image caption", 2000),
    Row(2, 122, "ImageCaptionWriter", "Image caption writer", 32),
    Row(2, 130, "ImageType", "Image type", 2),
    Row(2, 131, "Orientation", "Image Orientation", 1),
    Row(2, 135, "LangID", "Language ID", 3),
    Row(8, 10, "Subfile", "", 2),
};

bool IsJoinedDataset(std::uint16_t tag) {
  return std::find(JoinedDatasets.begin(), JoinedDatasets.end(), tag) != JoinedDatasets.end();
}

TIPTCdata::TIPTCdata(TimgData* container) : Container(container) {}
TIPTCdata::~TIPTCdata() = default;

std::int32_t TIPTCdata::InUse() const {
  // EntryCount is a public field: never trust it past the stored entries.
  return std::clamp<std::int32_t>(EntryCount, 0, std::int32_t(EntryList.size()));
}

std::int32_t TIPTCdata::FindEntryIndex(const std::string& name) const {
  const std::int32_t count = InUse();
  for (std::int32_t i = 0; i < count; ++i)
    if (EqualsIgnoringAsciiCase(EntryList[std::size_t(i)].Name, name)) return i;
  return -1;
}

void TIPTCdata::RemoveEntry(const std::string& name) {
  const std::int32_t index = FindEntryIndex(name);
  if (index < 0) return;
  const std::int32_t count = InUse();
  EntryList.resize(std::size_t(count));
  EntryList.erase(EntryList.begin() + index);
  EntryCount = count - 1;
}

std::int32_t TIPTCdata::SetEntryText(const std::string& name, const std::string& text) {
  const std::int32_t index = FindEntryIndex(name);
  if (index >= 0) {
    if (!text.empty()) EntryList[std::size_t(index)].DisplayText = text;
    return index;
  }
  const std::int32_t row = FindDatasetIndex(name);
  if (row < 0) return -1;
  TTagEntry entry = IptcDatasetTable[row];
  entry.DisplayText = text;
  return AppendEntry(entry);
}

std::int32_t TIPTCdata::AppendEntryText(const std::string& name, const std::string& text) {
  const std::int32_t index = FindEntryIndex(name);
  if (index < 0) return SetEntryText(name, text);
  if (!text.empty()) EntryList[std::size_t(index)].DisplayText += "," + text;
  return index;
}

std::int32_t TIPTCdata::StoreEntryText(const std::string& name, const std::string& text) {
  const std::int32_t row = FindDatasetIndex(name);
  if (row < 0) return -1;
  // The joined datasets hold their whole list in one text, which a store
  // replaces; every other dataset collects what is stored.
  if (IptcDatasetTable[row].RecordNumber == 2 && IsJoinedDataset(IptcDatasetTable[row].Tag))
    return SetEntryText(name, text);
  return AppendEntryText(name, text);
}

std::string TIPTCdata::EntryTextOrDefault(const std::string& name,
                                          const std::string& defaultText) const {
  const std::int32_t index = FindEntryIndex(name);
  return index < 0 ? defaultText : EntryList[std::size_t(index)].DisplayText;
}

bool TIPTCdata::LoadFromFile(const std::string& path) {
  ClearEntries();
  if (Container == nullptr) return false;
  TimgData& container = *Container;
  // This object may be the container's own: the load keeps it alive as the
  // file's IPTC object instead of freeing it.
  container.LoadMetadataFor(path, this);  // never throws
  if (container.IptcSection != nullptr) ParseIptcData(container.IptcSection->SegmentBytes);
  return HasEntries();
}

TTagEntry TIPTCdata::GetEntry(std::int32_t index) const {
  if (index < 0 || index >= InUse())
    throw std::out_of_range("no IPTC entry at index " + std::to_string(index));
  return EntryList[std::size_t(index)];
}

std::int32_t TIPTCdata::FindDatasetIndex(const std::string& name) {
  for (std::int32_t i = 0; i < IptcDatasetRows; ++i)
    if (EqualsIgnoringAsciiCase(IptcDatasetTable[i].Name, name)) return i;
  return -1;
}

std::int32_t TIPTCdata::AppendEntry(const TTagEntry& entry) {
  // Not stored, so there is no index to give: -1 rather than the index of
  // whatever entry happens to be last.
  if (entry.Tag == 0) return -1;
  const std::int32_t count = InUse();
  EntryList.resize(std::size_t(count));
  // The vector grows on its own, geometrically: reserving each step of 25
  // would move every entry each time, quadratic in a segment's datasets.
  if (count >= EntryCapacity - 1) EntryCapacity += 25;
  EntryList.push_back(entry);
  EntryCount = count + 1;
  return count;
}

void TIPTCdata::ParseIptcData(std::string_view segment) {
  ClearEntries();
  // Copy before assigning: the segment may be a view of IptcBuffer itself.
  IptcBuffer = std::string(segment);
  const tEndInd bytes = SegmentReader();
  const std::int64_t length = std::int64_t(IptcBuffer.size());

  // The resource blocks are not walked: the signature only says where to
  // start looking for the first dataset of record 2 or 8 (IPTC IIM).
  const std::int64_t signature = bytes.FindBytes(PhotoshopSignature);
  const std::int64_t start =
      signature == 0 ? UnsignedSearchStart : signature + std::int64_t(PhotoshopSignature.size());
  std::int64_t p = 0;
  for (std::int64_t i = start; i < length; ++i) {
    if (bytes.ReadByteAt(i) != TagMarker) continue;
    const unsigned record = bytes.ReadByteAt(i + 1);
    if (record == 2 || record == 8) {
      p = i + 1;
      break;
    }
  }
  if (p == 0) return;

  // Each dataset needs its record, dataset and two length bytes in the
  // segment; a value cut at the end leaves p past it and ends the loop.
  // Found once, a joined dataset's entry keeps its index (or its absence)
  // for the rest of the parse: a segment may hold thousands of keywords, and
  // looking each up in the whole list would be quadratic.
  constexpr std::int32_t NotLookedUp = -2;
  std::int32_t joined[2][2] = {{NotLookedUp, NotLookedUp}, {NotLookedUp, NotLookedUp}};
  while (p + 3 <= length) {
    const TTagEntry entry = ReadDataset(p);
    if (!IsJoinedDataset(entry.Tag)) {
      AppendEntry(entry);
      continue;
    }
    std::int32_t& index = joined[entry.RecordNumber == 2][entry.Tag == 25];
    if (index == NotLookedUp)
      index = AppendEntryText(entry.Name, entry.DisplayText);
    else if (index >= 0 && !entry.DisplayText.empty())
      EntryList[std::size_t(index)].DisplayText += "," + entry.DisplayText;
  }
}

TTagEntry TIPTCdata::ReadDataset(std::int64_t& p) const {
  const tEndInd bytes = SegmentReader();
  const unsigned record = bytes.ReadByteAt(p);
  const std::uint16_t dataset = bytes.ReadByteAt(p + 1);
  // The extended form of IPTC IIM (top bit set: a length of the length) is
  // not recognised; the two bytes are a plain length, cut at the end below.
  const std::int64_t length = bytes.ReadWordAt(p + 2);
  const std::string value(bytes.BytesAt(p + 4, length));
  // The byte after the value is taken as the next dataset's tag marker.
  p += 4 + length + 1;

  if (record != 2 && record != 8) return TTagEntry{};
  for (const TTagEntry& row : IptcDatasetTable) {
    if (row.RecordNumber != record || row.Tag != dataset) continue;
    if (row.Name == "SKIP") break;
    TTagEntry entry = row;
    entry.DisplayText = value;
    return entry;
  }
  TTagEntry custom;
  custom.Name = "Custom_" + std::to_string(dataset);
  custom.Description = custom.Name;
  custom.Tag = dataset;
  custom.RecordNumber = std::uint16_t(record);
  custom.DisplayText = value;
  custom.Size = CustomDatasetSize;
  return custom;
}

tEndInd TIPTCdata::SegmentReader() const {
  // IPTC IIM numbers are big-endian.
  tEndInd reader;
  reader.BigEndian = true;
  reader.Block = IptcBuffer;
  return reader;
}

void TIPTCdata::ClearEntries() {
  EntryList.clear();
  EntryCount = 0;
}
