#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BlockPieces.h"
#include "CaptureTime.h"
#include "ReadContext.h"
#include "TagEntry.h"
#include "XmpExtension.h"
#include "XmpPacket.h"

class TimgData;
class TIPTCdata;
class TFileReader;
class TIfdEntries;

// Reads numbers from a block in its byte order; refuses any read outside it.
// Positions are 1-based: position 1 is the first byte of Block.
class tEndInd {
 public:
  bool BigEndian = false;
  std::string_view Block;  // bytes, not text; not owned

  // Inline: the walks read two or three numbers per directory entry.
  std::uint16_t ReadWordAt(std::int64_t p) const {
    const unsigned char* b = At(p, 2);
    return BigEndian ? static_cast<std::uint16_t>(b[0] << 8 | b[1])
                     : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
  }
  std::int32_t ReadLongAt(std::int64_t p) const {
    const unsigned char* b = At(p, 4);
    const std::uint32_t v = BigEndian ? (std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 |
                                         std::uint32_t(b[2]) << 8 | b[3])
                                      : (std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 |
                                         std::uint32_t(b[1]) << 8 | b[0]);
    return static_cast<std::int32_t>(v);
  }

  std::uint8_t ReadByteAt(std::int64_t p) const { return *At(p, 1); }
  // The n bytes at position p as a block of their own, in this byte order:
  // a record read field by field is checked against Block once. Throws
  // ReadError when they do not all lie inside Block.
  tEndInd RecordAt(std::int64_t p, std::int64_t n) const {
    tEndInd record;
    record.BigEndian = BigEndian;
    record.Block = std::string_view(reinterpret_cast<const char*>(At(p, n)), std::size_t(n));
    return record;
  }
  // Up to n bytes from position p, cut at the end of Block; nothing when p
  // lies outside Block. Never throws.
  std::string_view BytesAt(std::int64_t p, std::int64_t n) const {
    const auto size = static_cast<std::int64_t>(Block.size());
    if (p < 1 || p > size || n <= 0) return {};
    return Block.substr(static_cast<std::size_t>(p - 1),
                        static_cast<std::size_t>(n < size - (p - 1) ? n : size - (p - 1)));
  }
  // Position of the first occurrence of the bytes in Block, or 0.
  std::int64_t FindBytes(std::string_view bytes) const;

  // Value conversions in this block's byte order.
  std::int32_t ValueAsInteger(std::string_view bytes) const;
  double ValueAsNumber(std::string_view raw, std::uint16_t type) const;
  std::string RenderValue(const TReadContext& context, std::string_view raw, std::uint16_t type,
                          const std::string& list, const std::string& pattern) const;
  std::string EntryDisplayText(TReadContext& context, const TTagEntry& row, std::uint16_t type,
                               std::int64_t bytes, const std::string& raw) const;
  // The same two texts written into out (its buffer reused), from a value
  // that stays in the block.
  void RenderValueTo(const TReadContext& context, std::string& out, std::string_view raw,
                     std::uint16_t type, std::string_view list, std::string_view pattern) const;
  void EntryDisplayTextTo(TReadContext& context, std::string& out, const TTagEntry& row,
                          std::uint16_t type, std::int64_t bytes, std::string_view raw) const;
  // The display text of an ASCII value of `bytes` bytes (raw what the block
  // holds of it) without a renderer, when it is raw's own text: no control
  // byte in the part shown. None otherwise, for EntryDisplayTextTo.
  static std::optional<std::string_view> PlainAsciiDisplay(std::string_view raw,
                                                           std::int64_t bytes);

 protected:
  const unsigned char* At(std::int64_t p, std::int64_t n) const {
    const auto size = static_cast<std::int64_t>(Block.size());
    if (p < 1 || n < 0 || n > size || p - 1 > size - n) RefuseRead(p, n);  // subtract, never add
    return reinterpret_cast<const unsigned char*>(Block.data()) + (p - 1);
  }
  // Throws the ReadError of a read outside Block.
  [[noreturn]] static void RefuseRead(std::int64_t p, std::int64_t n);
  // Up to n bytes from position p, cut at the end of Block; a position below
  // 1 counts as 1. Never throws. Inline: the walks cut a value per entry.
  std::string_view CutBytesAt(std::int64_t p, std::int64_t n) const {
    const auto size = static_cast<std::int64_t>(Block.size());
    if (p < 1) p = 1;
    if (n <= 0 || p - 1 >= size) return {};
    return Block.substr(static_cast<std::size_t>(p - 1),
                        static_cast<std::size_t>(n < size - (p - 1) ? n : size - (p - 1)));
  }
};

// What a read does with each directory entry (ReadMode): 0 walks only,
// ReadModeListing writes the listing, ReadModeEntries keeps the entries, and
// ReadModeAll does both. ReadModeTime reads the capture time alone: it walks
// the directories (a crafted file may put a date in any of them, not only
// in IFD0 and the EXIF directory), renders only the dates and reads from the
// file only the bytes these take, never a maker note or a thumbnail.
enum : std::int32_t {
  ReadModeWalkOnly = 0,
  ReadModeListing = 2,
  ReadModeEntries = 4,
  ReadModeTime = 8,
  ReadModeAll = 255,
};
constexpr bool Renders(std::int32_t mode) {
  return mode == ReadModeListing || mode == ReadModeAll;
}
constexpr bool KeepsEntries(std::int32_t mode) {
  return mode == ReadModeEntries || mode == ReadModeAll;
}

// Where TIFF offset 0 stands in the block a walk reads: position 9 of a JPEG
// APP1 segment (after the length field and "Exif\0\0"), and position -7 of
// the window of a TIFF-structured file, which starts at file offset 8.
inline constexpr std::int32_t JpegSegmentBase = 9;
inline constexpr std::int32_t TiffFileBase = -7;

// One stored JPEG segment: the length field and the payload after the marker.
struct tSection {
  std::string SegmentBytes;
  std::int32_t MarkerCode = 0;
  std::int32_t SegmentLength = 0;
};

// How a maker note's value offsets are counted: from the TIFF header (an
// offset o names maker-note byte o - Origin) or from a maker-note byte
// (o names byte o + Origin).
struct TOffsetRule {
  bool FromTiffHeader = true;
  std::int64_t Origin = 0;
};

// The EXIF object of one file: the parsed entries, the listing and the facts.
class TImageInfo : public tEndInd {
 public:
  TImageInfo(TimgData* container, std::int32_t mode);
  virtual ~TImageInfo();
  TImageInfo(const TImageInfo&) = delete;
  TImageInfo& operator=(const TImageInfo&) = delete;

  virtual std::int32_t FindEntryIndex(const std::string& name) const;
  virtual std::string FindEntryText(const std::string& name) const;

  std::vector<TTagEntry> EntryList;
  std::int32_t EntryCount = 0;
  std::int32_t EntryCapacity = 0;
  TimgData* Container = nullptr;
  // This read's settings (the container's, when there is one) and the
  // renderers' reply channel.
  TReadContext Context;
  std::int32_t ReadMode = 0;
  bool FromTiff = false;
  std::string Listing;

  // Facts (capacities: VersionText 6, CameraMake 32, CameraModel 40,
  // DateTimeText 20 characters).
  std::string VersionText;
  std::string CameraMake;
  std::string CameraModel;
  std::string DateTimeText;
  // The tag DateTimeText came from, so that the sub-seconds and the zone of
  // the same moment go with it.
  std::uint16_t DateTimeTag = 0;
  // As the file holds them, up to the terminator (at most 32 bytes each);
  // CaptureTime.h checks them.
  std::string SubSecTimeText;
  std::string SubSecTimeOriginalText;
  std::string OffsetTimeText;
  std::string OffsetTimeOriginalText;
  std::string BodySerialNumber;
  // The XMP packet of tag 700 (TIFF and raw files), the first one met. A
  // time-only read takes it only when its walk found no date, from the
  // value's place (XmpValuePos, XmpValueBytes) noted on the way.
  std::string XmpPacket;
  std::int64_t XmpValuePos = 0;
  std::int64_t XmpValueBytes = 0;
  std::int64_t XmpWantedEnd = 0;
  // After a time-only walk without a date: the packet when the block holds
  // it, else a wish for the block to grow to it.
  void TakeXmpWithoutDate() {
    if (!DateTimeText.empty() || !XmpPacket.empty() || XmpValueBytes == 0) return;
    const std::string_view raw = CutBytesAt(XmpValuePos, XmpValueBytes);
    if (std::int64_t(raw.size()) == XmpValueBytes || !BlockGrows) {
      if (UnreadValue(XmpValuePos, XmpValueBytes)) return;
      if (raw.size() <= MaxXmpPacketBytes) XmpPacket.assign(raw);
    } else {
      Want(XmpWantedEnd);
    }
  }
  // The walk met a maker note (a time-only read does not open it).
  bool HasMakerNote = false;
  std::int32_t PixelHeight = 0;
  std::int32_t PixelWidth = 0;
  std::string MakerNoteBytes;
  std::int32_t MakerNoteOffset = 0;

  std::string MakerNoteListing;

  void WalkDirectory(std::int64_t start, std::int64_t base, std::int64_t length, std::int32_t kind);
  std::int32_t AppendEntry(const TTagEntry& entry);
  void AddCustomEntry(const std::string& name, const std::string& value, std::uint16_t valueType);

  TTagEntry EntryByName(const std::string& name) const;
  double NumberByName(const std::string& name) const;
  std::int32_t IntegerByName(const std::string& name) const;
  void Derive35mmEquivalent();

  // Walks a maker note as a TIFF-style directory with one maker's layout.
  void WalkMakerNote(std::string_view notes, std::span<const TTagEntry> table,
                     std::int32_t fallbackBase, TOffsetRule offsets, std::int64_t countPosition);

 private:
  friend class TimgData;

  // AppendEntry without the copy, for records the walk builds.
  std::int32_t KeepEntry(TTagEntry&& entry);
  // The slot of EntryList the next kept entry goes to (EntryList grown as
  // AppendEntry grows it), or none when an entry of this tag is not kept.
  // The caller overwrites every field (the slot may hold an earlier file's
  // entry) and counts it in EntryCount.
  TTagEntry* NextEntrySlot(std::uint16_t tag);
  // Keeps a directory entry's record, built in its slot of EntryList from the
  // row and the value.
  void KeepWalkRecord(const TTagEntry& row, std::uint16_t type, std::int64_t pos,
                      std::string_view raw, std::string_view display);
  // Fills the slot NextEntrySlot gave with every field of row, then the two
  // texts; on a failure the slot is left blank and the failure goes on.
  void FillEntrySlot(TTagEntry& slot, const TTagEntry& row, std::string_view displayText,
                     std::string_view rawValue);
  void DecodeMakerNoteAt(std::int64_t pos, std::string_view raw);
  // The steps of WalkMakerNote, which reads the maker note through Block.
  // One entry of a maker note: its value is Size long, at maker-note byte
  // Byte (counted from 0), and Value is what of it the note or the EXIF
  // block holds.
  struct TMakerNoteEntry {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0;
    std::int64_t Size = 0;
    std::int64_t Byte = 0;
    std::string_view Value;
  };
  // Reads the entry at maker-note position e.
  void ReadMakerNoteEntry(std::int64_t e, const tEndInd& exifBlock, std::int32_t fallbackBase,
                          TOffsetRule offsets, TMakerNoteEntry& entry) const;
  // The value's text as rendered from its bytes, and as shown.
  void ShowMakerNoteValue(const TTagEntry* row, const TMakerNoteEntry& entry, std::string& rendered,
                          std::string& display);
  void ListMakerNoteEntry(const TMakerNoteEntry& entry, const std::string& label,
                          const std::string& rendered, const std::string& display);
  void KeepMakerNoteEntry(const TTagEntry& row, const TMakerNoteEntry& entry,
                          const std::string& display);
  // FindEntryIndex and NumberByName without copying the name or the entry.
  std::int32_t EntryIndexOf(std::string_view name) const;
  double NumberNamed(std::string_view name) const;

  // The container reads photo after photo with one EXIF object each: a new
  // object takes over the buffers of the previous one (its entries' texts,
  // its listing), so that a read allocates next to nothing. Every field
  // keeps the value a new object has.
  void ReserveBuffers();
  void AdoptBuffers(TImageInfo& old);
  // Makes this object a new one for the container's next time-only walk,
  // on its own buffers.
  void ResetForTimeRead();
  // Cuts EntryList to EntryCapacity and blanks the slots past EntryCount,
  // once the file is read.
  void SettleEntryList();
  // Leading slots of an adopted EntryList that hold the previous file's
  // entries.
  std::int32_t UsedSlots = 0;
  bool WorthRecycling() const;
  // The steps of WalkDirectory. A directory entry as the walk reads it
  // (TIFF 6.0, section 2): its value is Bytes long, at block position Pos,
  // and Raw is what of it the block holds.
  struct TDirectoryEntry {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0;
    std::int64_t Bytes = 0;
    std::int64_t Pos = 0;
    std::string_view Raw;
  };
  // The directory being walked: where it starts, and the base and length of
  // the block its offsets count in.
  struct TDirectorySpan {
    std::int64_t Start;
    std::int64_t Base;
    std::int64_t Length;
  };
  // Puts the directory on the walk's path; false when it must not be walked.
  bool EnterDirectory(std::int64_t start);
  // Reads entry i of the directory; false for a value of no bytes.
  bool ReadDirectoryEntry(const TIfdEntries& directory, std::int64_t i, std::int64_t base,
                          TDirectoryEntry& entry);
  // Writes the entry's display text and its listing line.
  void ListDirectoryEntry(const TTagEntry& row, const TDirectoryEntry& entry, std::string& display);
  // What the tag means to the walk: a directory to follow, the maker note or
  // a fact of the photo.
  void ActOnTag(const TDirectoryEntry& entry, std::string_view display, const TDirectorySpan& span);
  void FollowSubDirectory(std::int64_t pointerPos, std::int64_t start, std::int64_t base,
                          std::int64_t length, std::int32_t kind, bool skipSelf);

  // Starts of the directories on the current walk's path: a pointer back
  // into the path is not followed, so crafted loops end.
  std::vector<std::int64_t> WalkPath;
  // One display-text buffer per directory level of the walk, reused entry
  // after entry; sized once, so references into it stay valid.
  std::vector<std::string> DisplayBuffers;

  // Takes entries and value bytes from what the walks of this file may still
  // read; false, nothing taken and LimitReached set, once that would be
  // overdrawn.
  bool Afford(std::int64_t entries, std::int64_t valueBytes);
  // Notes that a walk wanted block positions up to last.
  void Want(std::int64_t last) {
    if (last > WantedEnd) WantedEnd = last;
  }
  // Every entry takes 12 bytes of its own and its value lies beside it, so
  // the directories of a file whose parts do not overlap hold at most
  // Block.size() / 12 entries and values of about the block's size. Only a
  // crafted file (one directory pointed at over and over, values that
  // overlap) runs out, and its walks end there.
  static constexpr std::int64_t EntriesFloor = 4096;
  static constexpr std::int64_t ValueBytesFloor = std::int64_t(1) << 20;
  std::int64_t EntriesLeft = EntriesFloor;
  std::int64_t ValueBytesLeft = ValueBytesFloor;

 public:
  // Sizes the walk limits for a block of this many bytes; never below the
  // fixed floors above, which hold every small file.
  void SizeLimits(std::int64_t blockBytes);
  // A walk limit ran out: entries after it were not read.
  bool LimitReached = false;
  // The last block position a walk wanted (a directory or a value), read or
  // not: past the end of the block, the file holds more to read.
  std::int64_t WantedEnd = 0;
  // The walk is of a block that is read again, larger, when WantedEnd lies
  // beyond it.
  bool BlockGrows = false;
  // The parts of Block read from the file, when only those are (a time-only
  // read of a JPEG's EXIF segment); the rest is zeros no walk may act on.
  const TBlockPieces* Pieces = nullptr;
  // The parts the walk wanted and Pieces lacked: the walk that noted them
  // is done again once they are read.
  TBlockPieces PieceWants;
  // True, and noted in PieceWants, when block positions first..last (cut to
  // the block) are not all read yet.
  bool Unread(std::int64_t first, std::int64_t last) {
    if (Pieces == nullptr) return false;
    first = std::max<std::int64_t>(first, 1);
    last = std::min<std::int64_t>(last, std::int64_t(Block.size()));
    if (first > last || Pieces->Holds(first, last)) return false;
    PieceWants.Add(first, last);
    return true;
  }
  // What the walk wanted past a block that grows, read with its growth.
  TBlockPieces PastWants;
  void WantPast(std::int64_t first, std::int64_t last) {
    if (Pieces != nullptr && BlockGrows) PastWants.Add(std::max<std::int64_t>(first, 1), last);
  }
  // The same for the bytes CutBytesAt(pos, bytes) gives.
  bool UnreadValue(std::int64_t pos, std::int64_t bytes) {
    const std::int64_t first = std::max<std::int64_t>(pos, 1);
    return bytes > 0 && Unread(first, first + bytes - 1);
  }
};

// The metadata container: reads one file at a time and owns its results.
class TimgData : public tEndInd {
 public:
  explicit TimgData(std::int32_t mode = ReadModeAll);
  ~TimgData();
  TimgData(const TimgData&) = delete;
  TimgData& operator=(const TimgData&) = delete;

  // Slot n (1..21) is SectionSlots[n - 1].
  std::array<tSection, 21> SectionSlots;
  bool FromTiff = false;
  std::int32_t ReadMode = ReadModeAll;
  std::int32_t SlotsUsed = 0;
  tSection* ExifSection = nullptr;
  tSection* IptcSection = nullptr;
  tSection* CommentSection = nullptr;
  std::string StatusText;
  // The settings of every read: each file's EXIF object takes a copy.
  TReadContext Context;
  std::unique_ptr<TImageInfo> ExifInfo;
  std::unique_ptr<TIPTCdata> IptcInfo;

  // Never throws: the outcome is the result and StatusText.
  bool LoadMetadata(const std::string& path) noexcept;
  void ClearResults();
  bool AnyMetadataFound() const;
  bool ExifFound() const;
  void ParseExifSection();
  // Reads an EXIF segment a raw file's own layout was turned into, held
  // whole in `slot` (the first slot): the file's one EXIF section.
  void ParseBuiltExifSlot(tSection& slot);

  // The capture time of the file last read, as the photo list takes it: the
  // EXIF date/time when the file had metadata and an EXIF segment, else "".
  // Valid until the next read.
  const std::string& CaptureTime() const;
  // Reads a file for its capture time alone (ReadModeTime): the result is
  // the CaptureTime of a full read.
  const std::string& ReadCaptureTime(const std::string& path);
  // The capture time of the file last read with its sub-seconds and zone,
  // valid ones only; empty texts when the file had none.
  TCaptureTime PreciseCaptureTime() const;

  // The XMP packet of the file last read: a JPEG's APP1 segment signed
  // with the XMP namespace, the tag 700 of a TIFF-structured file, a HEIF
  // file's XMP item. Empty when there is none or it is over
  // MaxXmpPacketBytes. A time-only read keeps a JPEG's packet when it stands
  // before the EXIF segment; the others take a whole read. Valid until the
  // next read.
  std::string_view XmpPacket() const;
  // The last read looked for XMP wherever a whole read looks: a time-only
  // read does, for a file whose EXIF data holds no date, in the same pass.
  bool XmpSought = false;
  // The extended XMP of a JPEG file last read, assembled from its APP1
  // parts when they are complete and of the GUID `guid` (the one its packet
  // names); "" otherwise. A time-only read keeps the parts before its EXIF
  // segment.
  std::string ExtendedXmp(std::string_view guid) const { return ExtendedXmpParts.Assembled(guid); }

  // The thumbnail of the file last read (a JPEG or HEIF file's EXIF data):
  // the JPEG that the second directory's JPEGInterchangeFormat (0x0201) and
  // JPEGInterchangeFormatLength (0x0202) point at. Empty when there is none,
  // when it lies outside the EXIF data or does not start as a JPEG. Valid
  // until the next read; a time-only read does not keep it.
  std::string_view ExifThumbnail() const;
  // The EXIF orientation (0x0112) of the first directory, 1 to 8; 0 when
  // the file last read gives none or another value.
  int ExifOrientation() const;
  // The stored width and height of a JPEG file last read, from its frame
  // header (SOF0 to SOF15); 0 x 0 when the read met none before the image
  // data or the header is cut.
  std::pair<int, int> JpegFrame() const;

 private:
  friend class TIPTCdata;
  // LoadMetadata for an IPTC object that reads the file through this
  // container: when it is the container's own, it stays the file's IPTC
  // object rather than being freed with the previous file's results.
  bool LoadMetadataFor(const std::string& path, const TIPTCdata* reader) noexcept;
  // Frees the previous file's results, all but that reader.
  void ClearResultsKeeping(const TIPTCdata* reader);
  bool ScanJpegStream(TFileReader& file, const TIPTCdata* reader);
  // Creates ExifInfo, on the buffers of the previous file's object if any.
  void NewExifInfo();
  // A new ExifInfo for another walk of the same file, on the buffers of the
  // walk before.
  void RenewExifInfoForWalk();
  // The XMP packet of a JPEG segment or a HEIF item.
  std::string XmpBytes;
  // The parts of a JPEG's extended XMP.
  TExtendedXmp ExtendedXmpParts;
  // Keeps a JPEG APP1 payload signed as XMP; false for any other payload.
  bool KeepXmpSegment(std::string_view payload);
  // The previous file's EXIF object, no longer visible, kept for its buffers.
  std::unique_ptr<TImageInfo> SpareExifInfo;
  bool ScanTiffStream(TFileReader& file);
  // Fujifilm's RAF: the embedded JPEG the header points at, scanned as a
  // JPEG file. Minolta's MRW: its TIFF block, scanned as a TIFF file.
  bool ScanRafFile(TFileReader& file, const TIPTCdata* reader);
  bool ScanMrwFile(TFileReader& file);
  // Canon's CRW: the capture time and camera of its CIFF heap, written as
  // an EXIF block and walked.
  bool ScanCiffFile(int fd, std::string_view head);
  // A HEIF file: its EXIF item's TIFF part, walked as a JPEG's EXIF segment.
  bool ScanHeifFile(int fd, std::string_view head);
  // A CR3's EXIF directory: the TIFF block at block position base, size
  // bytes, after IFD0's.
  void WalkCanonExifTiff(std::int64_t base, std::int64_t size);
  void WalkCanonMakerNoteTiff(std::int64_t base, std::int64_t size);
  // The EXIF segment of a time-only read: read up to what its walk needs,
  // past the first bytes only the pieces it wants. Returns the bytes of the
  // segment taken from the stream, its length field included.
  std::size_t ReadExifSegmentForTime(TFileReader& file, tSection& slot);
  // Walks the block of slot with walk (which sets up a new EXIF object),
  // growing the block by more of the file and walking again while the walk
  // wanted bytes past it. The file fills the block up to limit (then ends
  // it); a part of the block below padTo that the file does not fill reads
  // as zeros. A read failure of the last walk goes on to the caller.
  template <class TWalk>
  void WalkGrowingBlock(TFileReader& file, std::string& bytes, std::size_t first,
                        std::int64_t limit, std::int64_t padTo, TWalk walk);
};
