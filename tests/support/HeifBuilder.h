#pragma once

// HEIF files built box by box for the reader's fixtures: a file type box, a
// meta box with item information and item locations, and the EXIF item in
// an mdat box or in the meta box's idat. The picture item is only named:
// the reader never decodes it.

#include <cstdint>
#include <string>
#include <vector>

namespace heiftest {

inline std::string U16(std::uint32_t v) {
  return {char(v >> 8 & 0xFF), char(v & 0xFF)};
}
inline std::string U32(std::uint32_t v) {
  return U16(v >> 16) + U16(v & 0xFFFF);
}
inline std::string U64(std::uint64_t v) {
  return U32(std::uint32_t(v >> 32)) + U32(std::uint32_t(v));
}

inline std::string Box(const std::string& type, const std::string& payload) {
  return U32(std::uint32_t(8 + payload.size())) + type + payload;
}
// A box with a 64-bit size field.
inline std::string LargeBox(const std::string& type, const std::string& payload) {
  return U32(1) + type + U64(16 + payload.size()) + payload;
}
inline std::string FullBox(const std::string& type, std::uint8_t version,
                           const std::string& payload) {
  return Box(type, std::string(1, char(version)) + std::string(3, '\0') + payload);
}

inline std::string Ftyp(const std::string& major = "heic") {
  return Box("ftyp", major + U32(0) + "mif1" + "heic");
}

inline std::string Infe(std::uint32_t id, const std::string& type) {
  return FullBox("infe", 2, U16(id) + U16(0) + type + std::string(1, '\0'));
}

// The payload of an EXIF item: the offset field, "Exif\0\0", the TIFF part.
inline std::string ExifItem(const std::string& tiff) {
  return U32(6) + std::string("Exif\0\0", 6) + tiff;
}

struct TExtent {
  std::uint64_t Offset;
  std::uint64_t Length;
};
struct TLocation {
  std::uint32_t Id;
  int Method;  // 0 in the file, 1 in idat, 2 from other items
  std::vector<TExtent> Extents;
};

// An item location box of version 1, offsets and lengths of `fieldSize`
// bytes (4 or 8), no base offset.
inline std::string Iloc(const std::vector<TLocation>& items, int fieldSize = 4,
                        std::uint8_t version = 1) {
  const auto sized = [&](std::uint64_t v) {
    return fieldSize == 8 ? U64(v) : U32(std::uint32_t(v));
  };
  std::string p;
  p += char(fieldSize << 4 | fieldSize);
  p += char(0);
  p += version < 2 ? U16(std::uint32_t(items.size())) : U32(std::uint32_t(items.size()));
  for (const TLocation& item : items) {
    p += version < 2 ? U16(item.Id) : U32(item.Id);
    if (version >= 1) p += U16(std::uint32_t(item.Method));
    p += U16(0);  // this file
    p += U16(std::uint32_t(item.Extents.size()));
    for (const TExtent& e : item.Extents) p += sized(e.Offset) + sized(e.Length);
  }
  return FullBox("iloc", version, p);
}

// How the EXIF item is laid out.
struct THeifLayout {
  bool InIdat = false;  // construction method 1
  int Pieces = 1;       // extents the item is split into
  int FieldSize = 4;    // of the iloc offsets and lengths
  std::uint8_t IlocVersion = 1;
  bool LargeMdat = false;  // a 64-bit size on the mdat box
};

// A HEIF file whose EXIF item holds `tiff`.
inline std::string HeifWithExif(const std::string& tiff, const THeifLayout& layout = {}) {
  const std::string item = ExifItem(tiff);
  const std::string iinf = FullBox("iinf", 0, U16(2) + Infe(1, "hvc1") + Infe(2, "Exif"));
  const std::string ftyp = Ftyp();
  // The offsets depend on the meta box's size, which does not depend on
  // them: laid out once with zeros, then for real.
  const auto meta = [&](std::uint64_t first) {
    std::vector<TExtent> extents;
    const std::uint64_t piece = (item.size() + layout.Pieces - 1) / layout.Pieces;
    for (std::uint64_t at = 0; at < item.size(); at += piece)
      extents.push_back({first + at, std::min<std::uint64_t>(piece, item.size() - at)});
    std::string children = FullBox("hdlr", 0, U32(0) + "pict" + std::string(13, '\0')) + iinf +
                           Iloc({{1, 0, {{0, 0}}}, {2, layout.InIdat ? 1 : 0, extents}},
                                layout.FieldSize, layout.IlocVersion);
    if (layout.InIdat) children += Box("idat", item);
    return FullBox("meta", 0, children);
  };
  const std::size_t metaSize = meta(0).size();
  const std::size_t mdatHeader = layout.LargeMdat ? 16 : 8;
  const std::uint64_t first = layout.InIdat ? 0 : ftyp.size() + metaSize + mdatHeader;
  const std::string mdatPayload = layout.InIdat ? std::string(16, '\x55') : item;
  return ftyp + meta(first) +
         (layout.LargeMdat ? LargeBox("mdat", mdatPayload) : Box("mdat", mdatPayload));
}

}  // namespace heiftest
