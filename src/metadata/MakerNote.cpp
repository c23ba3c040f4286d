#include "MakerNote.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "AsciiText.h"
#include "Errors.h"
#include "Listing.h"
#include "Rendering.h"
#include "TagTables.h"
#include "TiffTags.h"

namespace {

// The makers whose notes are read, by the first five letters of the make in
// upper case, with the function that picks the layout of their notes.
struct TMakerRegistration {
  std::string_view Make;
  TMakerLayout (*Layout)(const TmsInfo&);
};

constexpr TMakerRegistration MakerRegistry[] = {
    {"NIKON", NikonLayout},    {"OLYMP", OlympusLayout}, {"CASIO", CasioLayout},
    {"FUJIF", FujifilmLayout}, {"CANON", CanonLayout},   {"SEIKO", SeikoLayout},
    {"SANYO", SanyoLayout},    {"MINOL", MinoltaLayout},
};

// The walk refuses what does not fit in the maker note before it reads it,
// and says where: byte numbers count from 0 at the maker note's first byte.
void RequireInNotes(std::int64_t byte, std::int64_t length, std::int64_t notesLength) {
  if (byte >= 0 && byte <= notesLength && length <= notesLength - byte) return;
  throw ReaderError("read of " + std::to_string(length) + " bytes at maker-note byte " +
                    std::to_string(byte) + " is outside the maker note's " +
                    std::to_string(notesLength) + " bytes");
}

constexpr std::string_view Equals = " = ";

// Where each tag first stands in a maker's table, as an open-addressed hash
// built for one walk: a maker note of a hundred entries then costs a probe
// per entry instead of a search of the table. A short note, or a table too
// large for the hash, searches the table (TagIndex).
class TRowIndex {
 public:
  TRowIndex(std::span<const TTagEntry> rows, std::size_t lookups)
      : Rows(rows), Hashed(rows.size() <= MaxRows && lookups > 16) {
    if (!Hashed) return;
    Row.fill(-1);
    // From the last row to the first, so that the first row of a tag wins.
    for (std::size_t i = rows.size(); i-- > 0;) {
      const std::size_t slot = FindSlot(rows[i].Tag);
      Tags[slot] = rows[i].Tag;
      Row[slot] = std::int16_t(i);
    }
  }

  // TagIndex (tag, rows): the index of the first row holding the tag, or -1.
  std::int32_t Find(std::uint16_t tag) const {
    if (!Hashed) return TagIndex(tag, Rows);
    return Row[FindSlot(tag)];
  }

 private:
  static constexpr std::size_t Slots = 512;
  static constexpr std::size_t MaxRows = Slots / 4;  // probes stay short

  std::size_t FindSlot(std::uint16_t tag) const {
    std::size_t slot = (std::uint32_t(tag) * 40503u >> 7) & (Slots - 1);
    while (Row[slot] >= 0 && Tags[slot] != tag) slot = (slot + 1) & (Slots - 1);
    return slot;
  }

  std::span<const TTagEntry> Rows;
  bool Hashed;
  std::array<std::uint16_t, Slots> Tags;
  std::array<std::int16_t, Slots> Row;
};

// The label of a tag that the maker's table does not name.
const std::string UnknownLabel = "Unknown";

// A row labelled "SKIP" in any case marks a tag that is never shown.
bool IsSkipLabel(std::string_view label) {
  return EqualsIgnoringAsciiCase(label, "SKIP");
}

std::string Quoted(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + 2);
  text += '"';
  text += bytes;
  text += '"';
  return text;
}

}  // namespace

bool TmsInfo::DecodeMakerNote() {
  if (!ExifInfo) return false;
  TImageInfo& image = *ExifInfo;
  const std::string make = UpperAscii(std::string_view(image.CameraMake).substr(0, 5));
  for (const TMakerRegistration& maker : MakerRegistry) {
    if (make != maker.Make) continue;
    TMakerLayout layout = maker.Layout(*this);
    const std::int32_t base = FromTiff ? TiffFileBase : JpegSegmentBase;
    if (layout.Offsets.FromTiffHeader) layout.Offsets.Origin = image.MakerNoteOffset - base;
    struct RestoreOrder {
      TImageInfo& Image;
      bool BigEndian;
      ~RestoreOrder() { Image.BigEndian = BigEndian; }
    } restore{image, image.BigEndian};
    if (layout.LittleEndian) image.BigEndian = false;
    if (layout.BigEndian) image.BigEndian = true;
    image.WalkMakerNote(image.MakerNoteBytes, layout.Table, base, layout.Offsets,
                        layout.CountPosition);
    return true;
  }
  return false;
}

// The fallback base turns a TIFF offset into a position of the EXIF block:
// a value that the maker note does not hold is looked for there, at the
// offset the entry gives, and never outside that block.
void TImageInfo::WalkMakerNote(std::string_view notes, std::span<const TTagEntry> table,
                               std::int32_t fallbackBase, TOffsetRule offsets,
                               std::int64_t countPosition) {
  // The EXIF block as it was: the walk reads the maker note through Block.
  const tEndInd exifBlock = *this;
  struct RestoreBlock {
    TImageInfo& Image;
    std::string_view Block;
    ~RestoreBlock() { Image.Block = Block; }
  } restore{*this, exifBlock.Block};
  Block = notes;
  // The renderers of this maker note add their entries to this image.
  struct RestoreReply {
    TReadContext& Context;
    TImageInfo* Image;
    ~RestoreReply() { Context.ReplyImage = Image; }
  } restoreReply{Context, Context.ReplyImage};
  Context.ReplyImage = this;
  const bool keep = KeepsEntries(ReadMode);

  // The maker-note walk is a failure boundary: a read outside the maker note
  // or a failing renderer ends it, and the lines and entries of the earlier
  // entries stay.
  try {
    RequireInNotes(countPosition, 2, std::int64_t(notes.size()));
    const std::uint16_t n = ReadWordAt(countPosition + 1);
    const TRowIndex rowIndex(table, n);
    for (std::int64_t i = 0; i < n; ++i) {
      if (!Afford(1, 0)) break;
      TMakerNoteEntry entry;
      ReadMakerNoteEntry(countPosition + 2 + 12 * i, exifBlock, fallbackBase, offsets, entry);
      if (!Afford(0, std::int64_t(entry.Value.size()))) break;

      const std::int32_t u = rowIndex.Find(entry.Tag);
      const TTagEntry* row = u >= 0 ? &table[std::size_t(u)] : nullptr;
      const std::string& label = row ? row->Description : UnknownLabel;
      if (IsSkipLabel(label) || !keep) continue;

      std::string rendered;
      std::string display;
      ShowMakerNoteValue(row, entry, rendered, display);
      ListMakerNoteEntry(entry, label, rendered, display);
      if (row) KeepMakerNoteEntry(*row, entry, display);
    }
  } catch (const std::exception& error) {
    if (Container) Container->StatusText = std::string("Error Detected = ") + error.what();
  }
}

void TImageInfo::ReadMakerNoteEntry(std::int64_t e, const tEndInd& exifBlock,
                                    std::int32_t fallbackBase, TOffsetRule offsets,
                                    TMakerNoteEntry& entry) const {
  const std::int64_t length = std::int64_t(Block.size());
  RequireInNotes(e, 12, length);
  entry.Tag = ReadWordAt(e + 1);
  entry.Type = ReadWordAt(e + 3);
  const std::uint32_t count = std::uint32_t(ReadLongAt(e + 5));
  entry.Size = std::int64_t(count) * ValueTypeSize(entry.Type);

  // The value stays where it is, in the maker note or the EXIF block;
  // neither changes during the walk.
  std::int64_t p = e + 8;
  if (entry.Size <= 4) {
    entry.Value = BytesAt(p + 1, entry.Size);
  } else {
    const std::int64_t o = std::uint32_t(ReadLongAt(e + 9));
    p = offsets.FromTiffHeader ? o - offsets.Origin : o + offsets.Origin;
    if (p >= 0 && p <= length && entry.Size <= length - p)
      entry.Value = BytesAt(p + 1, entry.Size);
    else
      entry.Value = exifBlock.BytesAt(o + fallbackBase, entry.Size);
  }
  entry.Byte = p;
}

void TImageInfo::ShowMakerNoteValue(const TTagEntry* row, const TMakerNoteEntry& entry,
                                    std::string& rendered, std::string& display) {
  // Without a renderer only the first PrintableLimit characters of the
  // text are shown: a quoted value is cut to them before it is copied.
  const std::string_view value = entry.Value;
  const bool renders = row && row->Renderer && Context.UseRenderers;
  const std::string_view shown = renders ? value : value.substr(0, PrintableLimit - 1);
  if (entry.Type == kAscii) {
    rendered = Quoted(shown.substr(0, shown.find('\0')));
  } else if (entry.Type == kUndefined) {
    rendered = Quoted(shown);
  } else {
    try {
      // Views of the row's texts: no copies of them.
      RenderValueTo(
          Context, rendered, value, entry.Type,
          row && Context.UseRenderers ? std::string_view(row->DecodeList) : std::string_view(),
          row ? std::string_view(row->FormatText) : std::string_view());
    } catch (const std::exception&) {
      rendered = Quoted(shown);  // an unreadable number shows its bytes
    }
  }

  // The rendered text serves as the display text when no renderer runs:
  // it is not used again then.
  Context.RendererWroteLines = false;
  if (renders) {
    display = row->Renderer(Context, rendered);
  } else {
    MakePrintable(rendered);
    display = std::move(rendered);
  }
}

void TImageInfo::ListMakerNoteEntry(const TMakerNoteEntry& entry, const std::string& label,
                                    const std::string& rendered, const std::string& display) {
  // A renderer that wrote lines of its own gave them as the display text.
  const bool wroteLines = Context.RendererWroteLines;
  if (Context.ListingDetail > 0) {
    MakerNoteListing += "\r\ntag[$" + Hex4(entry.Tag) + "]: " + label + " = ";
    if (!wroteLines) MakerNoteListing += display;
    MakerNoteListing += " [size: " + std::to_string(entry.Size) +
                        "] [raw: " + HexDump(entry.Value) +
                        "] [start: " + std::to_string(entry.Byte + 1) + "]";
    if (wroteLines) MakerNoteListing += display;
  } else if (wroteLines) {
    MakerNoteListing.append(display).append(CrLf).append(label).append(Equals).append(rendered);
  } else {
    MakerNoteListing.append(CrLf).append(label).append(Equals).append(display);
  }
}

void TImageInfo::KeepMakerNoteEntry(const TTagEntry& row, const TMakerNoteEntry& entry,
                                    const std::string& display) {
  // Built in its slot (a copy of the row with the value's fields), whose
  // texts keep the buffers of an earlier file's entry.
  if (TTagEntry* slot = NextEntrySlot(row.Tag)) {
    // Losing one entry is not worth losing the rest of the maker note.
    try {
      FillEntrySlot(*slot, row, display, entry.Value);
      slot->ValueType = entry.Type;
      slot->Kind = 1;
      ++EntryCount;
    } catch (const std::exception&) {
    }
  }
}
