// The walk of a TIFF directory (TIFF 6.0, section 2) and the directories it
// points to: each entry listed, kept and acted on.
#include <algorithm>
#include <array>
#include <exception>

#include "Errors.h"
#include "IfdEntries.h"
#include "ImgData.h"
#include "Listing.h"
#include "MakerNote.h"
#include "Numbers.h"
#include "TagTables.h"
#include "TextParsing.h"
#include "TiffTags.h"
#include "XmpPacket.h"

namespace {

// Real files nest IFD0 > EXIF > interoperability (or IFD0 > sub-image >
// EXIF): three or four levels. Anything deeper is crafted.
constexpr std::size_t MaxDirectoryDepth = 8;

// The tags a time-only read takes: the capture time with its sub-seconds
// and zone, and what tells the camera apart.
constexpr bool IsDateTag(std::uint16_t tag) {
  return tag == kDateTime || tag == kDateTimeOriginal || tag == kSubSecTime ||
         tag == kSubSecTimeOriginal || tag == kOffsetTime || tag == kOffsetTimeOriginal ||
         tag == kMake || tag == kModel || tag == kBodySerialNumber;
}

// The date tags whose display text the time-only read takes.
constexpr bool IsShownTimeTag(std::uint16_t tag) {
  return tag == kDateTime || tag == kDateTimeOriginal || tag == kMake || tag == kModel;
}

// The tags a time-only read acts on: its facts, the directories it follows,
// the XMP packet it may fall back on and the maker note it notes.
constexpr std::uint16_t TimeWalkTags[] = {kDateTime,
                                          kDateTimeOriginal,
                                          kSubSecTime,
                                          kSubSecTimeOriginal,
                                          kOffsetTime,
                                          kOffsetTimeOriginal,
                                          kMake,
                                          kModel,
                                          kBodySerialNumber,
                                          kSubIfds,
                                          kExifOffset,
                                          kInteropOffset,
                                          kGpsInfo,
                                          kXmlPacket,
                                          kMakerNote};

// One bit per tag: the walk asks it of every entry, and a test of a bit
// costs no run of compares.
constexpr std::array<std::uint64_t, 1024> TimeWalkTagBits = [] {
  std::array<std::uint64_t, 1024> bits{};
  for (const std::uint16_t tag : TimeWalkTags) bits[tag >> 6] |= std::uint64_t(1) << (tag & 63);
  return bits;
}();
constexpr bool IsTimeWalkTag(std::uint16_t tag) {
  return (TimeWalkTagBits[tag >> 6] >> (tag & 63) & 1) != 0;
}
static_assert(IsTimeWalkTag(kDateTimeOriginal) && IsTimeWalkTag(kMakerNote) &&
              !IsTimeWalkTag(0x829A) && !IsTimeWalkTag(kDateTimeOriginal + 64));

// A directory entry's fields read straight from its 12 bytes, for a walk
// that has checked the whole directory lies in the block.
struct TEntryFields {
  std::uint16_t Tag;
  std::uint16_t Type;
  std::uint32_t Count;
  std::uint32_t Field;
};
inline TEntryFields EntryFieldsAt(const unsigned char* e, bool bigEndian) {
  const auto u16 = [bigEndian](const unsigned char* b) {
    return std::uint16_t(bigEndian ? b[0] << 8 | b[1] : b[1] << 8 | b[0]);
  };
  const auto u32 = [bigEndian](const unsigned char* b) {
    return bigEndian ? std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 |
                           std::uint32_t(b[2]) << 8 | b[3]
                     : std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 |
                           std::uint32_t(b[1]) << 8 | b[0];
  };
  return {u16(e), u16(e + 2), u32(e + 4), u32(e + 8)};
}

// Where an entry's value stands in the block. The offset is taken as
// signed, as the walk always took it: one past 2 GiB counts back, and a cut
// reads it from the block's start.
std::int64_t ValuePosition(const TIfdEntries& directory, const TIfdEntry& read, std::int64_t base) {
  return read.ValueBytes() <= 4 ? read.FieldPosition()
                                : std::int64_t(std::int32_t(directory.FieldLong(read))) + base;
}

// An ASCII value up to its terminator, capped: the fact is short.
std::string_view AsciiFact(std::string_view raw) {
  const std::size_t end = raw.find('\0');
  return raw.substr(0, std::min<std::size_t>(end == std::string_view::npos ? raw.size() : end, 32));
}

}  // namespace

bool TImageInfo::EnterDirectory(std::int64_t start) {
  // A directory already on the path would recurse without end; beyond the
  // depth cap the file is crafted. Either is left unwalked, like a pointer to
  // itself.
  if (WalkPath.size() >= MaxDirectoryDepth ||
      std::find(WalkPath.begin(), WalkPath.end(), start) != WalkPath.end())
    return false;
  WalkPath.push_back(start);
  if (DisplayBuffers.size() < MaxDirectoryDepth) DisplayBuffers.resize(MaxDirectoryDepth);
  return true;
}

// The steps are inlined into the walk: each runs once per directory entry.
[[gnu::always_inline]] inline bool TImageInfo::ReadDirectoryEntry(const TIfdEntries& directory,
                                                                  std::int64_t i, std::int64_t base,
                                                                  TDirectoryEntry& entry) {
  const TIfdEntry read = directory.Entry(i);
  entry.Tag = read.Tag;
  entry.Type = read.Type;
  entry.Bytes = read.ValueBytes();
  if (entry.Bytes == 0) return false;
  entry.Pos = ValuePosition(directory, read, base);
  // No value is wanted beyond what the walk limit lets it read; a time-only
  // read wants no value but the dates.
  if (entry.Bytes > 4 && (ReadMode != ReadModeTime || IsDateTag(entry.Tag))) {
    const std::int64_t last = entry.Pos + std::min(entry.Bytes, ValueBytesLeft) - 1;
    Want(last);
    UnreadValue(entry.Pos, entry.Bytes);
    if (last > std::int64_t(Block.size())) WantPast(entry.Pos, last);
  } else if (ReadMode == ReadModeTime && entry.Tag == kXmlPacket && XmpValueBytes == 0) {
    XmpValuePos = entry.Pos;
    XmpValueBytes = entry.Bytes;
    XmpWantedEnd = entry.Pos + std::min(entry.Bytes, ValueBytesLeft) - 1;
  }
  entry.Raw = CutBytesAt(entry.Pos, entry.Bytes);
  return true;
}

[[gnu::always_inline]] inline void TImageInfo::ListDirectoryEntry(const TTagEntry& row,
                                                                  const TDirectoryEntry& entry,
                                                                  std::string& display) {
  EntryDisplayTextTo(Context, display, row, entry.Type, entry.Bytes, entry.Raw);
  if (entry.Tag == kUserComment) {
    // UserComment: the 8-byte character-code prefix and the final byte
    // are left out.
    std::string_view text;
    if (entry.Raw.size() > 8)
      text = entry.Raw.substr(8, std::size_t(std::max<std::int64_t>(0, entry.Bytes - 9)));
    display.assign(Trim(text));
  }
  AppendListingLine(Listing, Context.ListingDetail, entry.Tag, row.Description, display);
  if (Context.ListingDetail > 0)
    Listing +=
        " [size: " + std::to_string(entry.Bytes) + "] [start: " + std::to_string(entry.Pos) + "]";
}

[[gnu::always_inline]] inline void TImageInfo::ActOnTag(const TDirectoryEntry& entry,
                                                        std::string_view display,
                                                        const TDirectorySpan& span) {
  const std::string_view raw = entry.Raw;
  if (entry.Tag == kMakerNote) HasMakerNote = true;
  if (ReadMode == ReadModeTime && !IsDateTag(entry.Tag) && entry.Tag != kSubIfds &&
      entry.Tag != kExifOffset && entry.Tag != kInteropOffset && entry.Tag != kGpsInfo)
    return;  // a time-only read follows the directories and takes the dates
  switch (entry.Tag) {
    case kSubIfds:  // sub-images: only the first offset is followed
    case kExifOffset:
    case kInteropOffset:
      FollowSubDirectory(entry.Pos, span.Start, span.Base, span.Length, ExifDirectoryKind, true);
      break;
    case kGpsInfo:
      FollowSubDirectory(entry.Pos, span.Start, span.Base, span.Length, GpsDirectoryKind, false);
      break;
    case kMakerNote:
      DecodeMakerNoteAt(entry.Pos, raw);
      break;
    // The facts are short strings: a longer text is cut, never rejected.
    case kExifVersion:
      VersionText.assign(raw.substr(0, 6));
      break;
    case kMake:
      CameraMake.assign(display.substr(0, 32));
      break;
    case kModel:
      CameraModel.assign(display.substr(0, 40));
      break;
    case kDateTime:
    case kDateTimeOriginal:
      DateTimeText.assign(display.substr(0, 20));
      DateTimeTag = entry.Tag;
      break;
    case kSubSecTime:
      SubSecTimeText.assign(AsciiFact(raw));
      break;
    case kSubSecTimeOriginal:
      SubSecTimeOriginalText.assign(AsciiFact(raw));
      break;
    case kOffsetTime:
      OffsetTimeText.assign(AsciiFact(raw));
      break;
    case kOffsetTimeOriginal:
      OffsetTimeOriginalText.assign(AsciiFact(raw));
      break;
    case kXmlPacket:
      if (XmpPacket.empty() && raw.size() <= MaxXmpPacketBytes) XmpPacket.assign(raw);
      break;
    case kBodySerialNumber:
      BodySerialNumber.assign(Trim(AsciiFact(raw)));
      break;
    case kImageLength:
    case kExifImageLength:
      PixelHeight = RoundHalfEven(ValueAsNumber(raw, entry.Type));
      break;
    case kImageWidth:
    case kExifImageWidth:
      PixelWidth = RoundHalfEven(ValueAsNumber(raw, entry.Type));
      break;
    default:
      break;
  }
}

void TImageInfo::WalkDirectory(std::int64_t start, std::int64_t base, std::int64_t length,
                               std::int32_t kind) {
  if (!EnterDirectory(start)) return;
  struct PathGuard {
    std::vector<std::int64_t>& Path;
    ~PathGuard() { Path.pop_back(); }
  } guard{WalkPath};

  Want(start + 1);
  // A directory beyond a block that is still growing is read on the next
  // round; returning costs less than the throw of the read.
  const auto blockEnd = static_cast<std::int64_t>(Block.size());
  if (BlockGrows && start + 1 > blockEnd) {
    WantPast(start, start + 1);
    return;
  }
  if (Unread(start, start + 1)) return;
  // A sub-directory whose count lies outside the block ends here, as the
  // read's throw would end it in FollowSubDirectory: a broken pointer costs
  // no exception. The first directory's read throws to its caller.
  if (WalkPath.size() > 1 && (start < 1 || start + 1 > blockEnd)) return;
  const TIfdEntries directory(*this, start);
  const std::int64_t n = directory.Count();
  if (Context.ListingDetail > 0)
    Listing += std::string(CrLf) + "Directory: Start, entries = " + std::to_string(start) + ", " +
               std::to_string(n);
  if (2 + 12 * n > base + length) {
    if (Container) Container->StatusText = "Illegally sized directory";
    return;
  }

  Want(directory.EntriesEnd() - 1);
  if (BlockGrows && directory.EntriesEnd() - 1 > blockEnd) {
    WantPast(start, directory.EntriesEnd() - 1);
    return;
  }
  if (Unread(start, directory.EntriesEnd() - 1)) return;

  const bool render = Renders(ReadMode);
  const bool keep = KeepsEntries(ReadMode);
  const TDirectorySpan span{start, base, length};
  // A time-only read passes over the other entries of a directory it holds
  // whole, counting only what they take of the allowance.
  const bool passOver = ReadMode == ReadModeTime && directory.EntriesEnd() - 1 <= blockEnd;
  const auto* entries = reinterpret_cast<const unsigned char*>(Block.data()) + (start + 1);
  // Passes over the entries from i on that the read does not act on, with
  // the allowance in locals meanwhile: the index of the next entry to act
  // on (n at the end), -1 once the allowance ran out.
  const auto passOverFrom = [&](std::int64_t i) {
    std::int64_t entriesLeft = EntriesLeft;
    std::int64_t valueBytesLeft = ValueBytesLeft;
    for (; i < n; ++i) {
      const TEntryFields e = EntryFieldsAt(entries + 12 * i, BigEndian);
      if (IsTimeWalkTag(e.Tag)) break;
      // As Afford(1, 0), then Afford for what of the value the block holds,
      // as ReadDirectoryEntry cuts it (all of one in the entry itself, none
      // of one of no bytes), worked out without a branch on the bytes.
      if (entriesLeft < 1) {
        i = -1;
        break;
      }
      --entriesLeft;
      const std::int64_t bytes = std::int64_t(e.Count) * ValueTypeSize(e.Type);
      const std::int64_t at = std::max<std::int64_t>(std::int32_t(e.Field) + base, 1) - 1;
      const std::int64_t far = at >= blockEnd ? 0 : std::min(bytes, blockEnd - at);
      const std::int64_t held = bytes <= 4 ? bytes : far;
      if (held > valueBytesLeft) {
        i = -1;
        break;
      }
      valueBytesLeft -= held;
    }
    EntriesLeft = entriesLeft;
    ValueBytesLeft = valueBytesLeft;
    if (i < 0) LimitReached = true;
    return i;
  };
  for (std::int64_t i = 0; i < n; ++i) {
    if (passOver) {
      i = passOverFrom(i);
      if (i < 0) return;
      if (i == n) break;
    }
    // The walk ends where a crafted file has spent its allowance.
    if (!Afford(1, 0)) return;
    TDirectoryEntry entry;
    if (!ReadDirectoryEntry(directory, i, base, entry)) continue;
    if (!Afford(0, std::int64_t(entry.Raw.size()))) return;

    // The row stays in its table and the value in the block; the record
    // copies them once, when it is kept. The display text is written into
    // this directory level's own buffer: a sub-directory walked below must
    // not overwrite it.
    // A time-only read takes only these facts from the display text; the
    // sub-seconds, zones and serial number come from the raw bytes.
    const bool shown = ReadMode == ReadModeTime && IsShownTimeTag(entry.Tag);
    const TTagEntry& row = render || keep || shown ? FindTagRow(entry.Tag, kind) : EmptyTagEntry;
    std::string& display = DisplayBuffers[WalkPath.size() - 1];
    display.clear();
    if (render) ListDirectoryEntry(row, entry, display);
    // A date is shown as the listing shows it. Its usual form, and a make or
    // model of plain text, is that text as it stands, taken from the block
    // without the general rendering.
    const bool renders = row.Tag != 0 && row.Renderer != nullptr && Context.UseRenderers;
    std::optional<std::string_view> plain;
    if (shown && entry.Type == kAscii && !renders)
      plain = entry.Tag == kDateTime || entry.Tag == kDateTimeOriginal
                  ? PlainDateTimeText(entry.Raw, entry.Bytes)
                  : PlainAsciiDisplay(entry.Raw, entry.Bytes);
    if (shown && !plain)
      EntryDisplayTextTo(Context, display, row, entry.Type, entry.Bytes, entry.Raw);
    ActOnTag(entry, plain ? *plain : std::string_view(display), span);
    if (keep) {
      // A record that cannot be built or kept is dropped; the walk goes on.
      try {
        KeepWalkRecord(row, entry.Type, entry.Pos, entry.Raw, display);
      } catch (...) {
      }
    }
  }
}

void TImageInfo::FollowSubDirectory(std::int64_t pointerPos, std::int64_t start, std::int64_t base,
                                    std::int64_t length, std::int32_t kind, bool skipSelf) {
  // A sub-directory that fails (its pointer included) is abandoned; the
  // parent goes on with its next entry.
  try {
    if (Unread(pointerPos, pointerPos + 3)) return;
    const std::int64_t t = std::int64_t(ReadLongAt(pointerPos)) + base;
    if (skipSelf && t == start) return;
    WalkDirectory(t, base, length, kind);
  } catch (const std::exception&) {
  }
}

void TImageInfo::DecodeMakerNoteAt(std::int64_t pos, std::string_view raw) {
  MakerNoteBytes = std::string(raw);
  MakerNoteOffset = ClampToInt32(pos);
  const std::string_view block = Block;
  const bool bigEndian = BigEndian;
  // The decoder reports its own failures; one that still escapes would end
  // the EXIF directory and lose every entry after the maker note, so it is
  // recorded here and the walk goes on with the block and byte order as they
  // were.
  try {
    TmsInfo ms(FromTiff, this);
    ms.DecodeMakerNote();
  } catch (const std::exception& error) {
    if (Container) Container->StatusText = std::string("Error Detected = ") + error.what();
  } catch (...) {
    if (Container) Container->StatusText = "Error Detected = maker note";
  }
  Block = block;
  BigEndian = bigEndian;
}

void TImageInfo::SizeLimits(std::int64_t blockBytes) {
  EntriesLeft = std::max<std::int64_t>(EntriesFloor, blockBytes / 12 + 1);
  // Values: the block once, the values held in the entries themselves, and
  // room for a directory two tags point to (interoperability).
  ValueBytesLeft = std::max<std::int64_t>(ValueBytesFloor, blockBytes / 4 * 16);
}

bool TImageInfo::Afford(std::int64_t entries, std::int64_t valueBytes) {
  if (entries > EntriesLeft || valueBytes > ValueBytesLeft) {
    LimitReached = true;
    return false;
  }
  EntriesLeft -= entries;
  ValueBytesLeft -= valueBytes;
  return true;
}
