#pragma once

// Maker notes built in code, and a scene that decodes one the way the EXIF
// walk does: an EXIF block (a JPEG APP1 segment, or the buffer of a
// TIFF-structured file) that holds the maker note at TIFF offset NoteOffset,
// and an image whose facts name the camera.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "ImgData.h"
#include "MakerNote.h"

namespace makernotetest {

using exiftest::ByteWriter;

// One maker-note entry. Value bytes are in file order; a value of more than
// four bytes goes after the directory unless Field gives the offset verbatim.
struct MnEntry {
  std::uint16_t Tag;
  std::uint16_t Type;
  std::uint32_t Count;
  std::string Value;
  std::optional<std::uint32_t> Field = std::nullopt;
};

// The maker note: header, the directory at header.size(), then the values.
// An out-of-line value at maker-note byte b gets the offset b + byte0Offset
// (the maker note's own TIFF offset when offsets count from the TIFF header,
// minus k when they count from maker-note byte k).
inline std::string BuildNote(const ByteWriter& w, const std::string& header,
                             const std::vector<MnEntry>& entries, std::int64_t byte0Offset,
                             std::optional<std::uint16_t> count = std::nullopt) {
  std::string dir = w.Word(count ? *count : std::uint16_t(entries.size()));
  std::string values;
  const std::size_t valuesAt = header.size() + 2 + 12 * entries.size() + 4;
  for (const MnEntry& e : entries) {
    dir += w.Word(e.Tag) + w.Word(e.Type) + w.Long(e.Count);
    if (e.Field) {
      dir += w.Long(*e.Field);
    } else if (e.Value.size() <= 4) {
      dir += e.Value + std::string(4 - e.Value.size(), '\0');
    } else {
      dir += w.Long(std::uint32_t(std::int64_t(valuesAt + values.size()) + byte0Offset));
      values += e.Value;
    }
  }
  return header + dir + w.Long(0) + values;
}

inline std::string Shorts(const ByteWriter& w, std::initializer_list<std::uint16_t> v) {
  std::string s;
  for (auto x : v) s += w.Word(x);
  return s;
}
inline std::string Rationals(const ByteWriter& w,
                             std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> v) {
  std::string s;
  for (auto [n, d] : v) s += w.Long(n) + w.Long(d);
  return s;
}
inline MnEntry ShortEntry(const ByteWriter& w, std::uint16_t tag,
                          std::initializer_list<std::uint16_t> v) {
  return {tag, kShort, std::uint32_t(v.size()), Shorts(w, v)};
}
inline MnEntry AsciiEntry(std::uint16_t tag, const std::string& text) {
  return {tag, kAscii, std::uint32_t(text.size() + 1), text + '\0'};
}

struct Decoded {
  bool Recognised = false;
  std::string Listing;
  std::string Status;
  std::vector<TTagEntry> Entries;
  bool BigEndianAfter = false;
  bool BlockRestored = false;
};

struct Scene {
  std::string Make;
  std::string Model;
  std::string Version;
  bool FromTiff = false;
  bool BigEndian = false;
  std::int32_t Mode = 255;
  std::string Note;
  std::uint32_t NoteOffset = 100;  // TIFF offset of the maker note
  std::string After;               // TIFF bytes that follow the maker note
  // What the EXIF block holds where the maker note stands, when a test needs
  // it to differ from the maker-note bytes the decoder is given.
  std::optional<std::string> NoteInBlock;
  // The read's settings.
  int ListingDetail = 0;
  bool UseRenderers = true;

  // The TIFF structure: header, zeros up to the maker note, the note, After.
  std::string Tiff() const {
    std::string t = BigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    t += ByteWriter(BigEndian).Long(8);
    t.resize(NoteOffset, '\0');
    return t + NoteInBlock.value_or(Note) + After;
  }

  Decoded Run() const {
    // As the walker holds it: an APP1 segment from its length field on
    // (TIFF offset o at position o + 9), or a TIFF file's buffer from file
    // offset 8 on (offset o at position o - 7).
    const std::string tiff = Tiff();
    const std::string block = FromTiff ? tiff.substr(8) : std::string("\0\0Exif\0\0", 8) + tiff;
    TimgData container(Mode);
    container.StatusText = "before";
    container.Context.ListingDetail = ListingDetail;
    container.Context.UseRenderers = UseRenderers;
    TImageInfo image(&container, Mode);
    image.Block = block;
    image.BigEndian = BigEndian;
    image.FromTiff = FromTiff;
    image.CameraMake = Make;
    image.CameraModel = Model;
    image.VersionText = Version;
    image.MakerNoteBytes = Note;
    image.MakerNoteOffset = std::int32_t(NoteOffset) + (FromTiff ? -7 : 9);

    Decoded d;
    TmsInfo ms(FromTiff, &image);
    d.Recognised = ms.DecodeMakerNote();
    d.Listing = image.MakerNoteListing;
    d.Status = container.StatusText;
    d.Entries.assign(image.EntryList.begin(), image.EntryList.begin() + image.EntryCount);
    d.BigEndianAfter = image.BigEndian;
    d.BlockRestored = image.Block.data() == block.data() && image.Block.size() == block.size();
    return d;
  }
};

}  // namespace makernotetest
