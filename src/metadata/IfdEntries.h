#pragma once

// The entries of one TIFF directory (TIFF 6.0, section 2): a SHORT count,
// that many 12-byte entries (tag, type, count, value or offset), then the
// LONG offset of the next directory. Every read goes through the block's
// byte-order reader, so a directory cut by the end of its block throws
// ReadError at the first entry that lies outside it, never before.

#include <cstdint>

#include "Errors.h"
#include "ImgData.h"
#include "TagEntry.h"

struct TIfdEntry {
  std::uint16_t Tag = 0;
  std::uint16_t Type = 0;
  std::uint32_t Count = 0;    // values of the type, an unsigned LONG
  std::int64_t Position = 0;  // of the entry's first byte in the block

  // The value's bytes, formed in 64 bits so that no count wraps them; 0 for
  // a type the reader does not know.
  std::int64_t ValueBytes() const { return std::int64_t(Count) * ValueTypeSize(Type); }
  // A value of four bytes or less stands in the entry itself, here.
  std::int64_t FieldPosition() const { return Position + 8; }
};

// Reads the entries of the directory that starts at a block position. Inline:
// the walks read every entry of every directory through it.
class TIfdEntries {
 public:
  // Reads the count; throws ReadError when start lies outside the block.
  TIfdEntries(const tEndInd& block, std::int64_t start)
      : Block(block), Start(start), EntryCount(block.ReadWordAt(start)) {}

  std::int64_t Count() const { return EntryCount; }
  // Where the next directory's offset stands, just past the last entry. The
  // count read fits in a SHORT and start lies in the block, so this cannot
  // overflow.
  std::int64_t EntriesEnd() const { return Start + 2 + 12 * EntryCount; }

  // Entry i of the directory (0-based, below Count); throws ReadError when
  // its tag, type and count do not all lie inside the block.
  TIfdEntry Entry(std::int64_t i) const {
    if (i < 0 || i >= EntryCount) throw ReaderError("directory entry beyond the count");
    TIfdEntry entry;
    entry.Position = Start + 2 + 12 * i;
    // The three fields are checked against the block once.
    const tEndInd head = Block.RecordAt(entry.Position, 8);
    entry.Tag = head.ReadWordAt(1);
    entry.Type = head.ReadWordAt(3);
    entry.Count = static_cast<std::uint32_t>(head.ReadLongAt(5));
    return entry;
  }

  // The entry's value-or-offset field as a LONG, and its first SHORT; each
  // throws ReadError when the field lies outside the block.
  std::uint32_t FieldLong(const TIfdEntry& entry) const {
    return static_cast<std::uint32_t>(Block.ReadLongAt(entry.FieldPosition()));
  }
  std::uint16_t FieldWord(const TIfdEntry& entry) const {
    return Block.ReadWordAt(entry.FieldPosition());
  }

  // The offset of the next directory (0: none); throws ReadError when it
  // lies outside the block.
  std::uint32_t NextOffset() const {
    return static_cast<std::uint32_t>(Block.ReadLongAt(EntriesEnd()));
  }

 private:
  const tEndInd& Block;
  std::int64_t Start;
  std::int64_t EntryCount;
};
