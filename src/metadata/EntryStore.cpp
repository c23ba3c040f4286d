// The entries of one file: slots of EntryList filled in place, on the buffers
// of the previous file's entries, and the reply channel of the renderers.
#include <algorithm>

#include "ImgData.h"
#include "Numbers.h"
#include "TiffTags.h"

namespace {

// Entries kept per file: a camera's file keeps a few hundred.
constexpr std::int32_t MaxKeptEntries = 4096;

}  // namespace

TImageInfo::TImageInfo(TimgData* container, std::int32_t mode)
    : Container(container), ReadMode(mode) {
  if (container) Context = container->Context;
  Context.ReplyImage = nullptr;
  Context.RendererWroteLines = false;
}

void TReadContext::AddReplyEntry(const std::string& name, const std::string& value) const {
  if (ReplyImage) ReplyImage->AddCustomEntry(name, value, kAscii);
}

TImageInfo::~TImageInfo() = default;

void TImageInfo::ReserveBuffers() {
  // Room for a camera photo's entries and listing up front, so that the
  // walk does not reallocate as they grow.
  EntryList.reserve(128);
  Listing.reserve(4096);
}

void TImageInfo::AdoptBuffers(TImageInfo& old) {
  // Only the buffers move: every field keeps the value a new object has,
  // except that EntryList holds the old entries until SettleEntryList (the
  // slots are filled over them, on their buffers).
  const auto adopt = [](std::string& mine, std::string& theirs) {
    mine.swap(theirs);
    mine.clear();
  };
  EntryList.swap(old.EntryList);
  UsedSlots = old.EntryCount;
  adopt(Listing, old.Listing);
  adopt(MakerNoteListing, old.MakerNoteListing);
  adopt(MakerNoteBytes, old.MakerNoteBytes);
  adopt(VersionText, old.VersionText);
  adopt(CameraMake, old.CameraMake);
  adopt(CameraModel, old.CameraModel);
  adopt(DateTimeText, old.DateTimeText);
  WalkPath.swap(old.WalkPath);
  WalkPath.clear();
  DisplayBuffers.swap(old.DisplayBuffers);
}

void TImageInfo::ResetForTimeRead() {
  // A new object's values, field by field, on the same buffers and without
  // the allocation: a time-only read renews its object for every file and
  // every walk. A field added to the class is reset here too.
  if (Container) Context = Container->Context;
  Context.ReplyImage = nullptr;
  Context.RendererWroteLines = false;
  BigEndian = false;
  Block = {};
  // As AdoptBuffers leaves the list: the old entries stay in their slots
  // until SettleEntryList.
  UsedSlots = EntryCount;
  EntryCount = 0;
  EntryCapacity = 0;
  FromTiff = false;
  Listing.clear();
  VersionText.clear();
  CameraMake.clear();
  CameraModel.clear();
  DateTimeText.clear();
  DateTimeTag = 0;
  SubSecTimeText.clear();
  SubSecTimeOriginalText.clear();
  OffsetTimeText.clear();
  OffsetTimeOriginalText.clear();
  BodySerialNumber.clear();
  XmpPacket.clear();
  XmpValuePos = 0;
  XmpValueBytes = 0;
  XmpWantedEnd = 0;
  HasMakerNote = false;
  PixelHeight = 0;
  PixelWidth = 0;
  MakerNoteBytes.clear();
  MakerNoteOffset = 0;
  MakerNoteListing.clear();
  WalkPath.clear();
  EntriesLeft = EntriesFloor;
  ValueBytesLeft = ValueBytesFloor;
  LimitReached = false;
  WantedEnd = 0;
  BlockGrows = false;
  Pieces = nullptr;
  PieceWants.Clear();
  PastWants.Clear();
}

void TImageInfo::SettleEntryList() {
  // Copying an empty entry in keeps the texts' buffers. Slots past the
  // previous file's entries were blanked when that file was read.
  static const TTagEntry Blank;
  if (EntryList.size() > static_cast<std::size_t>(EntryCapacity))
    EntryList.resize(static_cast<std::size_t>(EntryCapacity));
  const std::size_t used = std::min(EntryList.size(), static_cast<std::size_t>(UsedSlots));
  for (std::size_t k = static_cast<std::size_t>(EntryCount); k < used; ++k) EntryList[k] = Blank;
  UsedSlots = 0;
}

bool TImageInfo::WorthRecycling() const {
  // What a crafted file made grow is better given back than kept for the
  // rest of the run.
  constexpr std::size_t MaxEntries = 512;
  constexpr std::size_t MaxTextBytes = std::size_t(1) << 20;
  return EntryList.size() <= MaxEntries &&
         Listing.capacity() + MakerNoteListing.capacity() + MakerNoteBytes.capacity() <=
             MaxTextBytes;
}

TTagEntry* TImageInfo::NextEntrySlot(std::uint16_t tag) {
  // Past the cap the file is crafted: later entries are dropped.
  if (tag == 0 || EntryCount >= MaxKeptEntries) return nullptr;
  if (EntryCount >= EntryCapacity - 1) {
    EntryCapacity += 25;
    // An adopted list may be longer already: its old entries are the slots.
    if (EntryList.size() < static_cast<std::size_t>(EntryCapacity))
      EntryList.resize(static_cast<std::size_t>(EntryCapacity));
  }
  return &EntryList[static_cast<std::size_t>(EntryCount)];
}

namespace {

// The fields of TTagEntry, so that one added to it and not to FillEntrySlot
// does not go unnoticed.
struct TTagEntryFields {
  std::int32_t Kind;
  std::uint16_t ValueType, RecordNumber, Tag;
  std::string Name, Description, DecodeList, DisplayText, RawValue;
  std::int32_t RawOffset;
  std::string FormatText;
  std::int32_t Size;
  TRenderer Renderer;
};
static_assert(sizeof(TTagEntryFields) == sizeof(TTagEntry), "FillEntrySlot sets every field");

}  // namespace

void TImageInfo::FillEntrySlot(TTagEntry& slot, const TTagEntry& row, std::string_view displayText,
                               std::string_view rawValue) {
  // Field by field into the slot's own buffers; the two value texts are not
  // copied from the row first.
  try {
    slot.Kind = row.Kind;
    slot.ValueType = row.ValueType;
    slot.RecordNumber = row.RecordNumber;
    slot.Tag = row.Tag;
    slot.Name = row.Name;
    slot.Description = row.Description;
    slot.DecodeList = row.DecodeList;
    slot.DisplayText.assign(displayText);
    slot.RawValue.assign(rawValue);
    slot.RawOffset = row.RawOffset;
    slot.FormatText = row.FormatText;
    slot.Size = row.Size;
    slot.Renderer = row.Renderer;
  } catch (...) {
    slot = TTagEntry();  // the slot stays as an unused one is
    throw;
  }
}

void TImageInfo::KeepWalkRecord(const TTagEntry& row, std::uint16_t type, std::int64_t pos,
                                std::string_view raw, std::string_view display) {
  TTagEntry* slot = NextEntrySlot(row.Tag);
  if (slot == nullptr) return;
  // Built in its slot: a copy of the row with the value's fields.
  FillEntrySlot(*slot, row, display, raw);
  slot->Size = static_cast<std::int32_t>(raw.size());
  slot->RawOffset = ClampToInt32(pos);
  slot->ValueType = type;
  ++EntryCount;
}

std::int32_t TImageInfo::AppendEntry(const TTagEntry& entry) {
  if (entry.Tag == 0 || EntryCount >= MaxKeptEntries) return EntryCount - 1;
  return KeepEntry(TTagEntry(entry));
}

std::int32_t TImageInfo::KeepEntry(TTagEntry&& entry) {
  TTagEntry* slot = NextEntrySlot(entry.Tag);
  if (slot == nullptr) return EntryCount - 1;
  *slot = std::move(entry);
  ++EntryCount;
  return EntryCount - 1;
}

void TImageInfo::AddCustomEntry(const std::string& name, const std::string& value,
                                std::uint16_t valueType) {
  if (!KeepsEntries(ReadMode)) return;
  // Dropped on any failure: the caller is a renderer and must not see one.
  try {
    TTagEntry entry;
    entry.Kind = 1;
    entry.ValueType = valueType;
    // Not a tag of any table; non-zero so that AppendEntry keeps the entry.
    entry.Tag = 0xFFFF;
    entry.Name = name;
    entry.Description = name;
    entry.DisplayText = value;
    entry.RawValue = value;
    entry.RawOffset = 0;
    entry.Size = ClampToInt32(static_cast<std::int64_t>(value.size()));
    AppendEntry(entry);
  } catch (...) {
  }
}
