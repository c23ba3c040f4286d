#include "ImgData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Errors.h"
#include "Iptc.h"
#include "MakerNote.h"
#include "Rendering.h"
#include "TagTables.h"

namespace {

// Fixed sizes of the reader.
constexpr int MaxJpegSegments = 20;
constexpr std::int64_t TiffWindowBytes = 256000;
// Real files nest IFD0 > EXIF > interoperability (or IFD0 > sub-image >
// EXIF): three or four levels. Anything deeper is crafted.
constexpr std::size_t MaxDirectoryDepth = 8;
// Entries kept per file: a camera's file keeps a few hundred.
constexpr std::int32_t MaxKeptEntries = 4096;

constexpr std::string_view CrLf = "\r\n";

// Rounds to the nearest integer, halves to the even neighbour; a value out of
// range is pinned to the nearest int32 (NaN gives 0) rather than failing.
std::int32_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  double r = std::round(v);  // halves away from zero
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return static_cast<std::int32_t>(r);
}

std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string Hex4(std::uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v));
  return buf;
}

// Appends a listing line: CR LF, the tag number when the detail asks for
// it, the description, " = " and the display text; the size and position
// are the caller's. Without the detail the line is written in one step.
void AppendListingLine(std::string& listing, int detail, std::uint16_t tag,
                       std::string_view description, std::string_view display) {
  if (detail > 0) {
    listing += CrLf;
    listing += "tag[$" + Hex4(tag) + "]: ";
    listing += description;
    listing += " = ";
    listing += display;
    return;
  }
  constexpr std::string_view Equals = " = ";
  const std::size_t at = listing.size();
  listing.resize(at + CrLf.size() + description.size() + Equals.size() + display.size());
  char* p = listing.data() + at;
  p = std::copy(CrLf.begin(), CrLf.end(), p);
  p = std::copy(description.begin(), description.end(), p);
  p = std::copy(Equals.begin(), Equals.end(), p);
  std::copy(display.begin(), display.end(), p);
}

// Leading and trailing bytes at or below the blank removed.
std::string_view TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Extension of the last path component, dot included, lower-cased (ASCII).
std::string LowerExtension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string_view name(path);
  if (slash != std::string::npos) name.remove_prefix(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

// A file that is there and is not a directory.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The open file of one LoadMetadata call, closed on every way out.
class TFileHandle {
 public:
  enum TOutcome { Opened, Missing, Unreadable };

  // O_NONBLOCK keeps a FIFO without a writer from hanging the open (its
  // reads then end at once). Whether the path is a directory shows at the
  // first read, which saves a stat call per photo.
  TOutcome Open(const std::string& path) {
    Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (Fd >= 0) return Opened;
    return errno == ENOENT || errno == ENOTDIR || !FileExists(path) ? Missing : Unreadable;
  }
  ~TFileHandle() {
    if (Fd >= 0) ::close(Fd);
  }
  int Fd = -1;
};

}  // namespace

// Reads an open file forward through one buffer: a first read of 4 KiB, then
// as much as each request asks. Never a system call per byte, never the
// whole file.
class TFileReader {
 public:
  explicit TFileReader(int fd) : Fd(fd) {}

  // The next byte, or -1 at the end of the file (or on a read error).
  int ReadByte() {
    if (Pos == Len && !Fill()) return -1;
    return static_cast<unsigned char>(Buffer[Pos++]);
  }

  // Reads up to n bytes into dst; fewer only at the end of the file or on a
  // read error.
  std::size_t Read(char* dst, std::size_t n) {
    std::size_t done = std::min(n, Len - Pos);
    std::copy_n(Buffer + Pos, done, dst);
    Pos += done;
    while (done < n && !AtEnd) {
      // The buffer is empty here: one call fills the rest of the request
      // and the buffer behind it, which usually holds the next segment.
      iovec parts[2] = {{dst + done, n - done}, {Buffer, sizeof Buffer}};
      const ssize_t got = ::readv(Fd, parts, 2);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ReadFailed = got < 0;
        if (ReadFailed) ReadErrno = errno;
        AtEnd = true;
        break;
      }
      const auto g = static_cast<std::size_t>(got);
      if (g <= n - done) {
        done += g;
      } else {
        Pos = 0;
        Len = g - (n - done);
        done = n;
      }
    }
    return done;
  }

  bool Failed() const { return ReadFailed; }
  // The path named a directory: the open worked, reading did not.
  bool IsDirectory() const { return ReadErrno == EISDIR; }

 private:
  bool Fill() {
    Pos = 0;
    Len = 0;
    while (!AtEnd) {
      const ssize_t got = ::read(Fd, Buffer, sizeof Buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ReadFailed = got < 0;
        if (ReadFailed) ReadErrno = errno;
        AtEnd = true;
        break;
      }
      Len = static_cast<std::size_t>(got);
      break;
    }
    return Len > 0;
  }

  int Fd;
  char Buffer[4096];
  std::size_t Pos = 0;
  std::size_t Len = 0;
  bool AtEnd = false;
  bool ReadFailed = false;
  int ReadErrno = 0;
};

// ---------------------------------------------------------------------------
// tEndInd

void tEndInd::RefuseRead(std::int64_t p, std::int64_t n) {
  throw ReadError(p, n);
}

std::string_view tEndInd::CutBytesAt(std::int64_t p, std::int64_t n) const {
  const auto size = static_cast<std::int64_t>(Block.size());
  if (p < 1) p = 1;
  if (n <= 0 || p - 1 >= size) return {};
  return Block.substr(static_cast<std::size_t>(p - 1),
                      static_cast<std::size_t>(std::min(n, size - (p - 1))));
}

// ---------------------------------------------------------------------------
// TImageInfo

TImageInfo::TImageInfo(TimgData* container, std::int32_t mode)
    : Container(container), ReadMode(mode) {
  if (container) Context = container->Context;
  Context.ReplyImage = nullptr;
  Context.RendererWroteLines = false;
}

void TReadContext::AddReplyEntry(const std::string& name, const std::string& value) const {
  if (ReplyImage) ReplyImage->AddCustomEntry(name, value, 2);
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

void TImageInfo::WalkDirectory(std::int64_t start, std::int64_t base, std::int64_t length,
                               std::int32_t kind) {
  // A directory already on the path would recurse without end; beyond the
  // depth cap the file is crafted. Either is left unwalked, like a pointer to
  // itself.
  if (WalkPath.size() >= MaxDirectoryDepth ||
      std::find(WalkPath.begin(), WalkPath.end(), start) != WalkPath.end())
    return;
  WalkPath.push_back(start);
  if (DisplayBuffers.size() < MaxDirectoryDepth) DisplayBuffers.resize(MaxDirectoryDepth);
  struct PathGuard {
    std::vector<std::int64_t>& Path;
    ~PathGuard() { Path.pop_back(); }
  } guard{WalkPath};

  const std::int64_t n = ReadWordAt(start);
  if (Context.ListingDetail > 0)
    Listing += std::string(CrLf) + "Directory: Start, entries = " + std::to_string(start) + ", " +
               std::to_string(n);
  if (2 + 12 * n > base + length) {
    if (Container) Container->StatusText = "Illegally sized directory";
    return;
  }

  const bool render = ReadMode == 2 || ReadMode == 255;
  const bool keep = ReadMode == 4 || ReadMode == 255;

  for (std::int64_t i = 0; i < n; ++i) {
    // The walk ends where a crafted file has spent its allowance.
    if (!Afford(1, 0)) return;
    const std::int64_t e = start + 2 + 12 * i;
    const std::uint16_t tag = ReadWordAt(e);
    const std::uint16_t type = ReadWordAt(e + 2);
    // The count is an unsigned LONG (TIFF 6.0); the product is formed in 64
    // bits so that no count can wrap it.
    const std::uint32_t count = static_cast<std::uint32_t>(ReadLongAt(e + 4));
    const std::int64_t bytes = std::int64_t(count) * ValueTypeSize(type);
    if (bytes == 0) continue;

    const std::int64_t pos = bytes <= 4 ? e + 8 : std::int64_t(ReadLongAt(e + 8)) + base;
    const std::string_view raw = CutBytesAt(pos, bytes);
    if (!Afford(0, std::int64_t(raw.size()))) return;

    // The row stays in its table and the value in the block; the record
    // copies them once, when it is kept. The display text is written into
    // this directory level's own buffer: a sub-directory walked below must
    // not overwrite it.
    const TTagEntry& row = render || keep ? FindTagRow(tag, kind) : EmptyTagEntry;
    std::string& display = DisplayBuffers[WalkPath.size() - 1];
    display.clear();
    if (render) {
      EntryDisplayTextTo(Context, display, row, type, bytes, raw);
      if (tag == 0x9286) {
        // UserComment: the 8-byte character-code prefix and the final byte
        // are left out.
        std::string_view text;
        if (raw.size() > 8) text = raw.substr(8, std::size_t(std::max<std::int64_t>(0, bytes - 9)));
        display.assign(TrimControls(text));
      }
      AppendListingLine(Listing, Context.ListingDetail, tag, row.Description, display);
      if (Context.ListingDetail > 0)
        Listing += " [size: " + std::to_string(bytes) + "] [start: " + std::to_string(pos) + "]";
    }

    switch (tag) {
      case 0x014A:  // sub-images: only the first offset is followed
      case 0x8769:  // EXIF directory
      case 0xA005:  // interoperability directory
        FollowSubDirectory(pos, start, base, length, 1, true);
        break;
      case 0x8825:  // GPS directory
        FollowSubDirectory(pos, start, base, length, 2, false);
        break;
      case 0x927C:
        DecodeMakerNoteAt(pos, raw);
        break;
      // The facts are short strings: a longer text is cut, never rejected.
      case 0x9000:
        VersionText.assign(raw.substr(0, 6));
        break;
      case 0x010F:
        CameraMake.assign(display, 0, 32);
        break;
      case 0x0110:
        CameraModel.assign(display, 0, 40);
        break;
      case 0x0132:
      case 0x9003:
        DateTimeText.assign(display, 0, 20);
        break;
      case 0x0101:
      case 0xA003:
        PixelHeight = RoundHalfEven(ValueAsNumber(raw, type));
        break;
      case 0x0100:
      case 0xA002:
        PixelWidth = RoundHalfEven(ValueAsNumber(raw, type));
        break;
      default:
        break;
    }

    if (keep) {
      // A record that cannot be built or kept is dropped; the walk goes on.
      try {
        KeepWalkRecord(row, type, pos, raw, display);
      } catch (...) {
      }
    }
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

void TImageInfo::FollowSubDirectory(std::int64_t pointerPos, std::int64_t start, std::int64_t base,
                                    std::int64_t length, std::int32_t kind, bool skipSelf) {
  // A sub-directory that fails (its pointer included) is abandoned; the
  // parent goes on with its next entry.
  try {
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

bool TImageInfo::Afford(std::int64_t entries, std::int64_t valueBytes) {
  if (entries > EntriesLeft || valueBytes > ValueBytesLeft) return false;
  EntriesLeft -= entries;
  ValueBytesLeft -= valueBytes;
  return true;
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

std::int32_t TImageInfo::FindEntryIndex(const std::string& name) const {
  return EntryIndexOf(name);
}

std::int32_t TImageInfo::EntryIndexOf(std::string_view name) const {
  for (std::int32_t i = 0; i < EntryCount; ++i)
    if (EqualsIgnoringAsciiCase(EntryList[static_cast<std::size_t>(i)].Name, name)) return i;
  return -1;
}

double TImageInfo::NumberNamed(std::string_view name) const {
  const std::int32_t i = EntryIndexOf(name);
  if (i < 0) return 0;
  const TTagEntry& entry = EntryList[static_cast<std::size_t>(i)];
  if (entry.Tag == 0) return 0;
  return ValueAsNumber(entry.RawValue, entry.ValueType);
}

std::string TImageInfo::FindEntryText(const std::string& name) const {
  const std::int32_t i = FindEntryIndex(name);
  return i < 0 ? std::string() : EntryList[static_cast<std::size_t>(i)].DisplayText;
}

void TImageInfo::AddCustomEntry(const std::string& name, const std::string& value,
                                std::uint16_t valueType) {
  if (ReadMode != 4 && ReadMode != 255) return;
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

TTagEntry TImageInfo::EntryByName(const std::string& name) const {
  const std::int32_t i = FindEntryIndex(name);
  return i < 0 ? EmptyTagEntry : EntryList[static_cast<std::size_t>(i)];
}

double TImageInfo::NumberByName(const std::string& name) const {
  return NumberNamed(name);
}

std::int32_t TImageInfo::IntegerByName(const std::string& name) const {
  return RoundHalfEven(NumberByName(name));
}

void TImageInfo::Derive35mmEquivalent() {
  // The lookups by name (FindEntryIndex, NumberByName) made in one pass over
  // the entries, without copies: the first entry of each name counts.
  enum { Focal35mm, PlaneUnit, Unit, Focal, PlaneX, PlaneY, Names };
  const TTagEntry* named[Names] = {};
  const auto take = [&named](int which, const TTagEntry& entry, std::string_view name) {
    if (named[which] == nullptr && EqualsIgnoringAsciiCase(entry.Name, name)) named[which] = &entry;
  };
  for (std::int32_t i = 0; i < EntryCount; ++i) {
    const TTagEntry& entry = EntryList[static_cast<std::size_t>(i)];
    switch (entry.Name.size()) {  // the names' lengths tell them apart first
      case 11:
        take(Focal, entry, "FocalLength");
        break;
      case 14:
        take(Unit, entry, "ResolutionUnit");
        break;
      case 21:
        take(Focal35mm, entry, "FocalLengthin35mmFilm");
        take(PlaneX, entry, "FocalPlaneXResolution");
        take(PlaneY, entry, "FocalPlaneYResolution");
        break;
      case 24:
        take(PlaneUnit, entry, "FocalPlaneResolutionUnit");
        break;
      default:
        break;
    }
  }
  const auto number = [this, &named](int which) {
    const TTagEntry* entry = named[which];
    return entry == nullptr || entry->Tag == 0 ? 0.0
                                               : ValueAsNumber(entry->RawValue, entry->ValueType);
  };

  if (named[Focal35mm] != nullptr) return;
  std::int32_t unit = RoundHalfEven(number(PlaneUnit));
  if (unit <= 0) unit = RoundHalfEven(number(Unit));
  const double mmPerUnit = unit == 2 ? 25.4 : unit == 3 ? 10.0 : 0.0;
  const double f = number(Focal);
  if (mmPerUnit == 0 || f == 0) return;

  double w = 0, h = 0;
  const std::int32_t xr = RoundHalfEven(number(PlaneX));
  if (xr > 0) w = PixelWidth * mmPerUnit / xr;
  const std::int32_t yr = RoundHalfEven(number(PlaneY));
  if (yr > 0) h = PixelHeight * mmPerUnit / yr;
  if (!(w * h > 0)) return;

  // 43.26661531 mm is the diagonal of a 36 x 24 mm frame.
  const double e = f * 43.26661531 / std::sqrt(w * w + h * h);
  if (!std::isfinite(e)) return;
  // Row names never change: the row is looked up once per run.
  static const std::int32_t index = FindExifTagIndex("FocalLengthIn35mmFilm");
  if (index < 0) return;
  const TTagEntry& row = ExifTagTable[index];

  std::string display;
  AppendFormatFloat(display, "%5.2f", e, Context.DecimalSeparator);
  if (TTagEntry* slot = NextEntrySlot(row.Tag)) {
    try {
      FillEntrySlot(*slot, row, display, {});
      slot->FormatText = "%s mm";
      slot->ValueType = 10;
      ++EntryCount;
    } catch (...) {
    }
  }
  // The listing exists only in the modes that render.
  if (ReadMode == 2 || ReadMode == 255) {
    AppendListingLine(Listing, Context.ListingDetail, row.Tag, row.Description, display);
    if (Context.ListingDetail > 0) Listing += " [size: 0] [start: 0]";
  }
}

// ---------------------------------------------------------------------------
// TimgData

TimgData::TimgData(std::int32_t mode) : ReadMode(mode) {
  ClearResults();
}

TimgData::~TimgData() = default;

void TimgData::ClearResults() {
  ClearResultsKeeping(nullptr);
}

void TimgData::ClearResultsKeeping(const TIPTCdata* reader) {
  SlotsUsed = 0;
  ExifSection = nullptr;
  IptcSection = nullptr;
  CommentSection = nullptr;
  StatusText.clear();
  // The EXIF object is gone for the caller; its buffers serve the next file.
  if (ExifInfo && ExifInfo->WorthRecycling()) SpareExifInfo = std::move(ExifInfo);
  ExifInfo.reset();
  if (IptcInfo.get() != reader) IptcInfo.reset();
  BigEndian = false;
  Block = {};
}

void TimgData::NewExifInfo() {
  ExifInfo = std::make_unique<TImageInfo>(this, ReadMode);
  if (SpareExifInfo) {
    ExifInfo->AdoptBuffers(*SpareExifInfo);
    SpareExifInfo.reset();
  } else {
    ExifInfo->ReserveBuffers();
  }
}

bool TimgData::AnyMetadataFound() const {
  return ExifSection != nullptr || CommentSection != nullptr || IptcSection != nullptr;
}

bool TimgData::ExifFound() const {
  return ExifSection != nullptr;
}

bool TimgData::LoadMetadata(const std::string& path) noexcept {
  return LoadMetadataFor(path, nullptr);
}

bool TimgData::LoadMetadataFor(const std::string& path, const TIPTCdata* reader) noexcept {
  ClearResultsKeeping(reader);
  // However the read ends, the caller sees the EXIF object's entry list as a
  // new object's list grown by this file's entries.
  struct TSettle {
    TimgData& Data;
    ~TSettle() {
      if (Data.ExifInfo) Data.ExifInfo->SettleEntryList();
    }
  } settle{*this};
  try {
    const std::string ext = LowerExtension(path);
    const bool jpeg = ext == ".jpg" || ext == ".jpeg" || ext == ".jpe";
    const bool tiff = ext == ".tif" || ext == ".tiff" || ext == ".nef";
    if (!jpeg && !tiff) {
      // Decided on the extension alone; the content is never looked at.
      if (FileExists(path)) StatusText = "Not an EXIF file";
      return false;
    }
    TFileHandle handle;
    switch (handle.Open(path)) {
      case TFileHandle::Missing:
        return false;
      case TFileHandle::Unreadable:
        StatusText = "Illegal Exif construction";
        return false;
      case TFileHandle::Opened:
        break;
    }
    StatusText = "Not an EXIF file";
    TFileReader file(handle.Fd);
    bool ok = false;
    FromTiff = tiff;
    // A failure while scanning ends the read; what was found so far stays.
    try {
      ok = jpeg ? ScanJpegStream(file, reader) : ScanTiffStream(file);
    } catch (...) {
      ok = false;
    }
    FromTiff = false;
    if (file.IsDirectory()) {
      // A directory is no file: reported like a missing one.
      ClearResultsKeeping(reader);
      return false;
    }
    if (!ok) return false;
    StatusText = "<none>";
    return true;
  } catch (...) {
    // Only memory running out can reach here: nothing of the file is kept.
    ClearResultsKeeping(reader);
    StatusText = "Illegal Exif construction";
    return false;
  }
}

bool TimgData::ScanJpegStream(TFileReader& file, const TIPTCdata* reader) {
  if (file.ReadByte() != 0xFF || file.ReadByte() != 0xD8) return false;
  SlotsUsed = 0;
  while (SlotsUsed < MaxJpegSegments) {
    // Fill bytes (0xFF runs) are skipped; any other byte is the marker code.
    int c = file.ReadByte();
    while (c == 0xFF) c = file.ReadByte();
    // A file that ends between segments ends the walk.
    if (c < 0) return AnyMetadataFound();
    const int hi = file.ReadByte();
    const int lo = hi < 0 ? -1 : file.ReadByte();
    if (lo < 0) return AnyMetadataFound();
    const std::int32_t length = hi * 256 + lo;
    // The length counts its own two bytes; less cannot be a segment.
    if (length < 2) throw ReaderError("JPEG segment length below 2");

    ++SlotsUsed;
    tSection& slot = SectionSlots[static_cast<std::size_t>(SlotsUsed - 1)];
    slot.MarkerCode = c;
    slot.SegmentLength = length;
    // A segment cut by the end of the file keeps its declared length, the
    // missing bytes being zeros (never a previous file's bytes).
    slot.SegmentBytes.resize(static_cast<std::size_t>(length));
    slot.SegmentBytes[0] = static_cast<char>(hi);
    slot.SegmentBytes[1] = static_cast<char>(lo);
    const std::size_t got = file.Read(slot.SegmentBytes.data() + 2, std::size_t(length) - 2);
    std::fill(slot.SegmentBytes.begin() + 2 + static_cast<std::ptrdiff_t>(got),
              slot.SegmentBytes.end(), '\0');
    if (file.Failed()) continue;

    // Metadata must show up among the first four segments.
    if (SlotsUsed == 5 && !AnyMetadataFound()) return false;

    switch (c) {
      case 0xD9:  // end of image
      case 0xDA:  // start of scan: the image data is never read
        return AnyMetadataFound();
      case 0xE1:
        if (SlotsUsed > 5 || ExifSection != nullptr) {
          --SlotsUsed;  // dropped; the next segment reuses the slot
          break;
        }
        ExifSection = &slot;
        NewExifInfo();
        Block = slot.SegmentBytes;
        ParseExifSection();
        break;
      case 0xED:
        if (IptcSection == nullptr) {
          IptcSection = &slot;
          // The IPTC object reading the file through this container is the
          // file's own: it is not replaced by a new one.
          if (IptcInfo == nullptr || IptcInfo.get() != reader)
            IptcInfo = std::make_unique<TIPTCdata>(this);
        }
        break;
      case 0xFE:
        CommentSection = &slot;
        break;
      default:
        break;
    }
  }
  return AnyMetadataFound();
}

bool TimgData::ScanTiffStream(TFileReader& file) {
  char head[8];
  if (file.Read(head, 2) != 2) return false;
  const std::string_view order(head, 2);
  if (order != "II" && order != "MM") return false;
  // The magic number and the first directory's offset are not used: the
  // first directory is taken to start at file offset 8.
  file.Read(head + 2, 6);

  tSection& slot = SectionSlots[0];
  slot.MarkerCode = 0;
  slot.SegmentLength = static_cast<std::int32_t>(TiffWindowBytes);
  // The window is always 256000 bytes; what lies beyond the end of the
  // file reads as zeros.
  slot.SegmentBytes.resize(static_cast<std::size_t>(TiffWindowBytes));
  const std::size_t got = file.Read(slot.SegmentBytes.data(), slot.SegmentBytes.size());
  std::fill(slot.SegmentBytes.begin() + static_cast<std::ptrdiff_t>(got), slot.SegmentBytes.end(),
            '\0');

  SlotsUsed = 1;
  ExifSection = &slot;
  NewExifInfo();
  ExifInfo->FromTiff = true;
  ExifInfo->Listing.clear();
  Block = slot.SegmentBytes;
  BigEndian = order == "MM";
  ExifInfo->Block = Block;
  ExifInfo->BigEndian = BigEndian;

  // File offset o is buffer position o - 7.
  ExifInfo->WalkDirectory(1, -7, TiffWindowBytes, 1);
  ExifInfo->Derive35mmEquivalent();
  return true;
}

void TimgData::ParseExifSection() {
  if (ExifSection == nullptr || ExifInfo == nullptr) return;
  if (Block.size() < 7 || Block.substr(2, 5) != std::string_view("Exif\0", 5)) {
    StatusText = "Incorrect Exif header";
    return;
  }
  const std::string_view order = Block.size() >= 10 ? Block.substr(8, 2) : std::string_view();
  if (order == "II") {
    BigEndian = false;
  } else if (order == "MM") {
    BigEndian = true;
  } else {
    StatusText = "Invalid Exif alignment marker";
    return;
  }
  ExifInfo->Listing.clear();
  ExifInfo->Block = Block;
  ExifInfo->BigEndian = BigEndian;

  // An IFD0 offset of 0 is taken as 8, where the first directory follows
  // the TIFF header.
  std::int64_t o = ReadLongAt(13);
  if (o == 0) o = 8;
  ExifInfo->WalkDirectory(o + 9, 9, std::int64_t(ExifSection->SegmentLength) - 6, 1);
  ExifInfo->Derive35mmEquivalent();
}
