#include "HeifBoxes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "Errors.h"
#include "ImgData.h"
#include "MakerNote.h"
#include "Numbers.h"
#include "TagTables.h"
#include "XmpPacket.h"

std::size_t THeifBytes::ReadAt(std::uint64_t offset, char* dst, std::size_t n) const {
  if (offset >= m_bytes.size()) return 0;
  const std::size_t got = std::min<std::uint64_t>(n, m_bytes.size() - offset);
  std::copy_n(m_bytes.data() + offset, got, dst);
  return got;
}

THeifFile::THeifFile(int fd, std::string_view head) : m_fd(fd), m_head(head) {
  // The size by a seek rather than fstat: half the cost, and the reads go by
  // pread. A FIFO or socket cannot seek and reads as empty.
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end > 0) m_size = std::uint64_t(end);
  if (m_head.size() > m_size) m_head = m_head.substr(0, std::size_t(m_size));
}

std::size_t THeifFile::ReadAt(std::uint64_t offset, char* dst, std::size_t n) const {
  if (offset >= m_size) return 0;
  n = std::size_t(std::min<std::uint64_t>(n, m_size - offset));
  const auto held = [&](std::string_view bytes, std::uint64_t at) {
    if (offset < at || offset - at > bytes.size() || n > bytes.size() - (offset - at)) return false;
    std::copy_n(bytes.data() + (offset - at), n, dst);
    return true;
  };
  if (held(m_head, 0) || held(std::string_view(m_window, m_windowLength), m_windowAt)) return n;
  if (n >= WindowBytes) return Pread(offset, dst, n);
  // A small piece: the window starting with it, or the file's last bytes
  // near its end (where a heap's table is read backwards from).
  m_windowAt = m_size - offset < WindowBytes ? m_size - std::min<std::uint64_t>(m_size, WindowBytes)
                                             : offset;
  m_windowLength = Pread(m_windowAt, m_window, WindowBytes);
  if (held(std::string_view(m_window, m_windowLength), m_windowAt)) return n;
  return Pread(offset, dst, n);
}

std::size_t THeifFile::Pread(std::uint64_t offset, char* dst, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(m_fd, dst + done, n - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += std::size_t(got);
  }
  return done;
}

bool LooksLikeHeif(std::string_view start) {
  return start.size() >= 8 && start.substr(4, 4) == "ftyp";
}

namespace {

// A walk that finds the file damaged ends with this; its text is the
// reader's status.
struct THeifDamage {
  std::string Text;
};

[[noreturn]] void Damage(const char* text) {
  throw THeifDamage{std::string("HEIF: ") + text};
}

// One box: its type, and its payload from Begin up to End (block positions,
// 1-based, End one past the last byte).
struct TBox {
  std::string_view Type;
  std::int64_t Begin = 0;
  std::int64_t End = 0;
};

// Big-endian reads of a held block; a read outside it throws ReadError.
class TBoxReader : public tEndInd {
 public:
  explicit TBoxReader(std::string_view block) {
    BigEndian = true;
    Block = block;
  }
  std::int64_t Size() const { return std::int64_t(Block.size()); }
  std::uint32_t U32(std::int64_t p) const { return std::uint32_t(ReadLongAt(p)); }
  std::uint64_t U64(std::int64_t p) const { return std::uint64_t(U32(p)) << 32 | U32(p + 4); }
  // An unsigned number of 0, 4 or 8 bytes (the sizes iloc declares).
  std::uint64_t Sized(std::int64_t p, int bytes) const {
    switch (bytes) {
      case 0:
        return 0;
      case 4:
        return U32(p);
      default:
        return U64(p);
    }
  }
  std::string_view Type(std::int64_t p) const {
    At(p, 4);  // refuses a cut type
    return BytesAt(p, 4);
  }

  // The boxes from position begin up to end, in order; a box whose length
  // runs past end is damage.
  std::vector<TBox> Children(std::int64_t begin, std::int64_t end) const {
    std::vector<TBox> boxes;
    std::int64_t p = begin;
    while (p < end) {
      if (end - p < 8) Damage("a box header is cut short");
      std::uint64_t length = U32(p);
      std::int64_t header = 8;
      if (length == 1) {
        if (end - p < 16) Damage("a box header is cut short");
        length = U64(p + 8);
        header = 16;
      } else if (length == 0) {
        length = std::uint64_t(end - p);  // up to the end of its parent
      }
      if (length < std::uint64_t(header)) Damage("a box is shorter than its header");
      if (length > std::uint64_t(end - p)) Damage("a box runs past the end of the box around it");
      boxes.push_back({Type(p + 4), p + header, p + std::int64_t(length)});
      p += std::int64_t(length);
    }
    return boxes;
  }
};

// The one child of this type, or none; a second one is damage.
const TBox* OnlyChild(const std::vector<TBox>& boxes, std::string_view type, const char* twice) {
  const TBox* found = nullptr;
  for (const TBox& box : boxes) {
    if (box.Type != type) continue;
    if (found) Damage(twice);
    found = &box;
  }
  return found;
}

bool HeifBrand(std::string_view brand) {
  static constexpr std::string_view brands[] = {"mif1", "msf1", "heic", "heix", "heim",
                                                "heis", "hevc", "hevx", "mif2"};
  return std::find(std::begin(brands), std::end(brands), brand) != std::end(brands);
}

// The top-level boxes of the file up to the box of type `want` (the meta
// box of a HEIF file, the movie box of a CR3): the file type box first, of
// a brand that isBrand takes. Returns that box's bytes, or none.
template <class TBrand>
bool ReadTopLevelBox(const THeifSource& source, std::string_view want, TBrand isBrand,
                     THeifExif& result, std::string& box) {
  const std::uint64_t size = source.Size();
  std::uint64_t at = 0;
  // A file with more top-level boxes than this is no photo.
  for (int count = 0; count < 4096 && size - at >= 8; ++count) {
    char head[16] = {};
    const std::size_t got = source.ReadAt(at, head, sizeof head);
    const TBoxReader r(std::string_view(head, got));
    std::uint64_t length = r.U32(1);
    std::uint64_t header = 8;
    if (length == 1) {
      if (got < 16) Damage("a box header is cut short");
      length = r.U64(9);
      header = 16;
    } else if (length == 0) {
      length = size - at;
    }
    const std::string_view type = r.Type(5);
    if (length < header) Damage("a box is shorter than its header");
    const bool cut = length > size - at;
    if (count == 0) {
      if (type != "ftyp") return false;
      if (cut) Damage("the file type box runs past the end of the file");
      char brands[64] = {};
      const std::uint64_t wanted = std::min<std::uint64_t>(sizeof brands, length - header);
      const std::size_t n = length > header ? source.ReadAt(at + header, brands, wanted) : 0;
      bool known = false;
      // Major brand, minor version, then the compatible brands.
      for (std::size_t b = 0; b + 4 <= n; b += 4)
        if (b != 4 && isBrand(std::string_view(brands + b, 4))) known = true;
      if (!known) return false;
      result.Outcome = THeifExif::NoExif;
    }
    if (cut) {
      // A cut mdat still lets the boxes before it be read.
      if (type == want)
        Damage(want == "meta" ? "the meta box runs past the end of the file"
                              : "the movie box runs past the end of the file");
      break;
    }
    if (type == want) {
      if (!box.empty()) Damage(want == "meta" ? "two meta boxes" : "two movie boxes");
      if (length > MaxHeifMetaBytes)
        Damage(want == "meta" ? "the meta box is too large" : "the movie box is too large");
      box.resize(std::size_t(length));
      if (source.ReadAt(at, box.data(), box.size()) != box.size())
        Damage(want == "meta" ? "the meta box cannot be read" : "the movie box cannot be read");
    }
    at += length;
  }
  return result.Outcome != THeifExif::NotHeif;
}

bool ReadMetaBox(const THeifSource& source, THeifExif& result, std::string& meta) {
  if (!ReadTopLevelBox(source, "meta", HeifBrand, result, meta)) return false;
  if (meta.empty()) {
    result.Problem = "HEIF: no meta box";
    return false;
  }
  return true;
}

// The zero-terminated text at position p of an item entry ending at end;
// none when it runs past the entry.
std::string_view EntryText(const TBoxReader& r, std::int64_t p, std::int64_t end) {
  const std::string_view rest = r.BytesAt(p, end - p);
  const std::size_t zero = rest.find('\0');
  return zero == std::string_view::npos ? std::string_view() : rest.substr(0, zero);
}

// The ID of the first item of this type (and, for a "mime" item, of this
// content type) from the item information box; 0 without one.
std::uint32_t FindItem(const TBoxReader& r, const TBox& iinf, std::string_view type,
                       std::string_view contentType = {}) {
  const std::uint8_t version = r.ReadByteAt(iinf.Begin);
  const std::int64_t first = iinf.Begin + 4 + (version == 0 ? 2 : 4);
  const std::uint32_t declared =
      version == 0 ? r.ReadWordAt(iinf.Begin + 4) : r.U32(iinf.Begin + 4);
  std::vector<std::uint32_t> ids;
  std::uint32_t exif = 0;
  for (const TBox& infe : r.Children(first, iinf.End)) {
    if (infe.Type != "infe") continue;
    if (ids.size() >= declared) break;  // entries beyond the count are not items
    const std::uint8_t v = r.ReadByteAt(infe.Begin);
    if (v < 2) continue;  // item entries of old versions carry no type
    const std::int64_t p = infe.Begin + 4;
    const std::uint32_t id = v == 2 ? r.ReadWordAt(p) : r.U32(p);
    const std::int64_t q = p + (v == 2 ? 2 : 4);
    const std::uint16_t protection = r.ReadWordAt(q);
    ids.push_back(id);
    if (exif != 0 || protection != 0 || r.Type(q + 2) != type) continue;
    if (contentType.empty()) {
      exif = id;
    } else {
      // The item's name, then its content type (ISO/IEC 14496-12, 8.11.6).
      const std::string_view name = EntryText(r, q + 6, infe.End);
      const std::int64_t content = q + 6 + std::int64_t(name.size()) + 1;
      if (content < infe.End && EntryText(r, content, infe.End) == contentType) exif = id;
    }
  }
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) Damage("two items of one ID");
  return exif;
}

// One extent of an item: where its bytes lie in the file or in the idat box.
struct TExtent {
  std::uint64_t Offset = 0;
  std::uint64_t Length = 0;
};

// The extents of item `id` from the item location box, and whether they
// count in the idat box (construction method 1) rather than in the file.
std::vector<TExtent> LocateItem(const TBoxReader& r, const TBox& iloc, std::uint32_t id,
                                bool& inIdat) {
  const std::uint8_t version = r.ReadByteAt(iloc.Begin);
  if (version > 2) Damage("an item location table of an unknown version");
  std::int64_t p = iloc.Begin + 4;
  const std::uint8_t sizes = r.ReadByteAt(p);
  const std::uint8_t more = r.ReadByteAt(p + 1);
  const int offsetSize = sizes >> 4;
  const int lengthSize = sizes & 15;
  const int baseSize = more >> 4;
  const int indexSize = version >= 1 ? more & 15 : 0;
  for (const int s : {offsetSize, lengthSize, baseSize, indexSize})
    if (s != 0 && s != 4 && s != 8) Damage("an item location table of odd field sizes");
  p += 2;
  const std::uint32_t count = version < 2 ? r.ReadWordAt(p) : r.U32(p);
  p += version < 2 ? 2 : 4;

  std::vector<TExtent> found;
  bool seen = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (p >= iloc.End) Damage("the item location table runs past its box");
    const std::uint32_t item = version < 2 ? r.ReadWordAt(p) : r.U32(p);
    p += version < 2 ? 2 : 4;
    int method = 0;
    if (version >= 1) {
      method = r.ReadWordAt(p) & 15;
      p += 2;
    }
    const std::uint16_t reference = r.ReadWordAt(p);
    p += 2;
    const std::uint64_t base = r.Sized(p, baseSize);
    p += baseSize;
    const std::uint16_t extents = r.ReadWordAt(p);
    p += 2;
    const std::int64_t each = indexSize + offsetSize + lengthSize;
    if (extents * each > iloc.End - p) Damage("the item location table runs past its box");
    if (item == id) {
      if (seen) Damage("two locations of the EXIF item");
      seen = true;
      if (reference != 0) Damage("the EXIF item lies in another file");
      if (method == 2) Damage("the EXIF item is made of other items");
      if (method > 2) Damage("the EXIF item is built in an unknown way");
      if (extents == 0) Damage("the EXIF item has no extent");
      inIdat = method == 1;
      for (std::uint16_t e = 0; e < extents; ++e) {
        const std::int64_t at = p + e * each + indexSize;
        const std::uint64_t offset = r.Sized(at, offsetSize);
        if (offset > UINT64_MAX - base) Damage("the EXIF item lies past any file");
        found.push_back({base + offset, r.Sized(at + offsetSize, lengthSize)});
      }
    }
    p += extents * each;
  }
  if (!seen) Damage("the EXIF item has no location");
  return found;
}

// The bytes of the extents, from the file or from the idat box's payload.
std::string ReadExtents(const THeifSource& source, std::string_view idat, bool inIdat,
                        std::vector<TExtent> extents) {
  const std::uint64_t size = inIdat ? idat.size() : source.Size();
  std::uint64_t total = 0;
  for (TExtent& e : extents) {
    // A length of 0 stands for the rest of the data, when alone.
    if (e.Length == 0 && extents.size() == 1 && e.Offset <= size) e.Length = size - e.Offset;
    if (e.Offset > size || e.Length > size - e.Offset)
      Damage("the EXIF item runs past the end of the file");
    if (e.Length > MaxHeifExifBytes - total) Damage("the EXIF item is too large");
    total += e.Length;
  }
  std::string bytes(std::size_t(total), '\0');
  std::size_t at = 0;
  for (const TExtent& e : extents) {
    const std::size_t n = std::size_t(e.Length);
    if (inIdat)
      std::copy_n(idat.data() + e.Offset, n, bytes.data() + at);
    else if (source.ReadAt(e.Offset, bytes.data() + at, n) != n)
      Damage("the EXIF item cannot be read");
    at += n;
  }
  return bytes;
}

}  // namespace

THeifExif FindHeifExif(const THeifSource& source) {
  THeifExif result;
  try {
    std::string meta;
    if (!ReadMetaBox(source, result, meta)) return result;
    const TBoxReader r(meta);
    // meta is a full box: a version and flags before its children.
    const std::int64_t header = r.U32(1) == 1 ? 16 : 8;
    const std::vector<TBox> children = r.Children(1 + header + 4, r.Size() + 1);
    const TBox* iinf = OnlyChild(children, "iinf", "two item information boxes");
    const TBox* iloc = OnlyChild(children, "iloc", "two item location boxes");
    const TBox* idat = OnlyChild(children, "idat", "two item data boxes");
    if (!iinf) {
      result.Problem = "HEIF: no item information";
      return result;
    }
    const std::uint32_t id = FindItem(r, *iinf, "Exif");
    if (id == 0) {
      result.Problem = "HEIF: no EXIF item";
      return result;
    }
    if (!iloc) Damage("no item locations");
    bool inIdat = false;
    const std::vector<TExtent> extents = LocateItem(r, *iloc, id, inIdat);
    if (inIdat && !idat) Damage("the EXIF item lies in a missing item data box");
    const std::string_view idatBytes =
        idat ? r.BytesAt(idat->Begin, idat->End - idat->Begin) : std::string_view();
    std::string item = ReadExtents(source, idatBytes, inIdat, extents);
    // The item starts with the offset of the TIFF header from the end of
    // that field (past "Exif\0\0", usually).
    if (item.size() < 4) Damage("the EXIF item is cut short");
    const std::uint32_t skip = TBoxReader(item).U32(1);
    if (skip > item.size() - 4) Damage("the EXIF item's TIFF header lies outside it");
    item.erase(0, 4 + std::size_t(skip));
    result.Tiff = std::move(item);
    result.Outcome = THeifExif::Found;
  } catch (const THeifDamage& damage) {
    result.Outcome = THeifExif::Damaged;
    result.Problem = damage.Text;
  } catch (const ReadError&) {
    result.Outcome = THeifExif::Damaged;
    result.Problem = "HEIF: a box is cut short";
  }
  return result;
}

std::string FindHeifXmp(const THeifSource& source) {
  try {
    THeifExif result;
    std::string meta;
    if (!ReadMetaBox(source, result, meta)) return {};
    const TBoxReader r(meta);
    const std::int64_t header = r.U32(1) == 1 ? 16 : 8;
    const std::vector<TBox> children = r.Children(1 + header + 4, r.Size() + 1);
    const TBox* iinf = OnlyChild(children, "iinf", "two item information boxes");
    const TBox* iloc = OnlyChild(children, "iloc", "two item location boxes");
    const TBox* idat = OnlyChild(children, "idat", "two item data boxes");
    if (!iinf || !iloc) return {};
    // Adobe XMP, "Storage in Files", 1.1.5: a "mime" item of the XMP content type.
    const std::uint32_t id = FindItem(r, *iinf, "mime", "application/rdf+xml");
    if (id == 0) return {};
    bool inIdat = false;
    const std::vector<TExtent> extents = LocateItem(r, *iloc, id, inIdat);
    if (inIdat && !idat) return {};
    const std::string_view idatBytes =
        idat ? r.BytesAt(idat->Begin, idat->End - idat->Begin) : std::string_view();
    std::uint64_t total = 0;
    for (const TExtent& e : extents) total += std::min<std::uint64_t>(e.Length, UINT32_MAX);
    if (total > MaxXmpPacketBytes) return {};
    std::string packet = ReadExtents(source, idatBytes, inIdat, extents);
    return packet.size() <= MaxXmpPacketBytes ? packet : std::string();
  } catch (const THeifDamage&) {
  } catch (const ReadError&) {
  }
  // A damaged XMP item holds no packet; the EXIF item is read on its own.
  return {};
}

std::string FindCanonXmp(const THeifSource& source) {
  // Adobe's uuid box for XMP in ISO base media files (Adobe XMP,
  // "Storage in Files", 1.2.7), among the top-level boxes: the packet
  // follows the UUID.
  static constexpr std::string_view XmpUuid(
      "\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC", 16);
  for (const TSourceBox& box : SourceBoxes(source, 0, source.Size(), 64)) {
    if (!box.Is("uuid") || box.End - box.Begin < 16) continue;
    char uuid[16];
    if (source.ReadAt(box.Begin, uuid, 16) != 16 || std::string_view(uuid, 16) != XmpUuid) continue;
    const std::uint64_t length = box.End - box.Begin - 16;
    if (length > MaxXmpPacketBytes) return {};
    std::string packet(std::size_t(length), '\0');
    packet.resize(source.ReadAt(box.Begin + 16, packet.data(), packet.size()));
    return packet.size() == length ? packet : std::string();
  }
  return {};
}

THeifExif FindCanonRawTiff(const THeifSource& source) {
  THeifExif result;
  try {
    std::string moov;
    const auto canonBrand = [](std::string_view brand) { return brand == "crx "; };
    if (!ReadTopLevelBox(source, "moov", canonBrand, result, moov)) return result;
    if (moov.empty()) {
      result.Problem = "CR3: no movie box";
      return result;
    }
    const TBoxReader r(moov);
    const std::int64_t header = r.U32(1) == 1 ? 16 : 8;
    // Canon keeps its TIFF blocks in a box of its own: a uuid box of this
    // UUID, whose children follow the 16 bytes of the UUID.
    static constexpr std::string_view CanonUuid(
        "\x85\xC0\xB6\x87\x82\x0F\x11\xE0\x81\x11\xF4\xCE\x46\x2B\x6A\x48", 16);
    for (const TBox& box : r.Children(1 + header, r.Size() + 1)) {
      if (box.Type != "uuid" || box.End - box.Begin < 16 || r.BytesAt(box.Begin, 16) != CanonUuid)
        continue;
      const std::vector<TBox> blocks = r.Children(box.Begin + 16, box.End);
      // CMT1 holds IFD0, CMT2 the EXIF directory, each as a TIFF file.
      const TBox* ifd0 = OnlyChild(blocks, "CMT1", "two CMT1 blocks");
      const TBox* exif = OnlyChild(blocks, "CMT2", "two CMT2 blocks");
      const TBox* notes = OnlyChild(blocks, "CMT3", "two CMT3 blocks");
      if (!ifd0) Damage("no CMT1 block");
      result.Tiff.assign(r.BytesAt(ifd0->Begin, ifd0->End - ifd0->Begin));
      if (exif) result.ExifTiff.assign(r.BytesAt(exif->Begin, exif->End - exif->Begin));
      if (notes) result.MakerNoteTiff.assign(r.BytesAt(notes->Begin, notes->End - notes->Begin));
      result.Outcome = THeifExif::Found;
      return result;
    }
    result.Problem = "CR3: no Canon metadata box";
  } catch (const THeifDamage& damage) {
    result.Outcome = THeifExif::Damaged;
    result.Problem = "CR3" + damage.Text.substr(4);
  } catch (const ReadError&) {
    result.Outcome = THeifExif::Damaged;
    result.Problem = "CR3: a box is cut short";
  }
  return result;
}

bool TimgData::ScanHeifFile(int fd, std::string_view head) {
  const THeifFile file(fd, head);
  THeifExif exif = FindHeifExif(file);
  const bool canon = exif.Outcome == THeifExif::NotHeif;
  if (canon) exif = FindCanonRawTiff(file);
  // A time-only read looks for the packet only when the EXIF data gives no
  // date, in the same pass.
  const auto findXmp = [&] {
    if (canon && exif.Outcome == THeifExif::NotHeif) return;
    XmpBytes = canon ? FindCanonXmp(file) : FindHeifXmp(file);
    XmpSought = ReadMode == ReadModeTime;
  };
  if (ReadMode != ReadModeTime) findXmp();
  if (exif.Outcome != THeifExif::Found) {
    if (ReadMode == ReadModeTime) findXmp();
    if (!exif.Problem.empty()) StatusText = exif.Problem;
    return false;
  }
  // The TIFF part goes to the walk of a JPEG's EXIF segment, as such a
  // segment would hold it: a length field, "Exif\0\0", then the TIFF header.
  tSection& slot = SectionSlots[0];
  slot.MarkerCode = 0xE1;
  slot.SegmentBytes.clear();
  slot.SegmentBytes.reserve(8 + exif.Tiff.size());
  const std::size_t length = std::min<std::size_t>(0xFFFF, 8 + exif.Tiff.size());
  slot.SegmentBytes += char(length >> 8);
  slot.SegmentBytes += char(length & 0xFF);
  slot.SegmentBytes.append("Exif\0\0", 6);
  slot.SegmentBytes += exif.Tiff;
  // A CR3's EXIF directory, a TIFF file of its own, follows IFD0's.
  const std::int64_t exifBase = std::int64_t(slot.SegmentBytes.size()) + 1;
  slot.SegmentBytes += exif.ExifTiff;
  // Its maker note, a TIFF file too, follows.
  const std::int64_t notesBase = std::int64_t(slot.SegmentBytes.size()) + 1;
  slot.SegmentBytes += exif.MakerNoteTiff;
  ParseBuiltExifSlot(slot);
  WalkCanonExifTiff(exifBase, std::int64_t(exif.ExifTiff.size()));
  WalkCanonMakerNoteTiff(notesBase, std::int64_t(exif.MakerNoteTiff.size()));
  if (ReadMode == ReadModeTime && ExifInfo && ExifInfo->DateTimeText.empty()) findXmp();
  return true;
}

void TimgData::WalkCanonExifTiff(std::int64_t base, std::int64_t size) {
  if (size < 8 || !ExifInfo) return;
  const std::string_view order = BytesAt(base, 2);
  if (order != "II" && order != "MM") return;
  const bool ifd0Order = BigEndian;
  ExifInfo->BigEndian = BigEndian = order == "MM";
  std::int64_t first = static_cast<std::uint32_t>(ReadLongAt(base + 4));
  if (first < 8) first = 8;
  // A failure inside it ends this directory's walk; IFD0's results stay.
  try {
    ExifInfo->WalkDirectory(base + first, base, size, ExifDirectoryKind);
  } catch (const ReadError&) {
  }
  // What is read later (orientation, thumbnail) is IFD0's, in its order.
  ExifInfo->BigEndian = BigEndian = ifd0Order;
}

void TimgData::WalkCanonMakerNoteTiff(std::int64_t base, std::int64_t size) {
  // The time-only read never reads a maker note.
  if (size < 8 || !ExifInfo || ReadMode == ReadModeTime) return;
  const std::string_view order = BytesAt(base, 2);
  if (order != "II" && order != "MM") return;
  const bool ifd0Order = BigEndian;
  ExifInfo->BigEndian = BigEndian = order == "MM";
  const std::int64_t first = static_cast<std::uint32_t>(ReadLongAt(base + 4));
  // Canon's note as a JPEG holds it, but its offsets count from the block's
  // own TIFF header: the note is the whole block, its directory at `first`.
  // A value outside the block is looked for at the same place in it, so never
  // elsewhere in the segment.
  TmsInfo ms(true, ExifInfo.get());
  const TMakerLayout layout = CanonLayout(ms);
  const std::string_view notes = BytesAt(base, size);
  ExifInfo->HasMakerNote = true;
  ExifInfo->WalkMakerNote(notes, layout.Table, ClampToInt32(base), TOffsetRule{true, 0}, first);
  ExifInfo->BigEndian = BigEndian = ifd0Order;
}

std::vector<TSourceBox> SourceBoxes(const THeifSource& source, std::uint64_t begin,
                                    std::uint64_t end, int maxBoxes) {
  std::vector<TSourceBox> boxes;
  end = std::min(end, source.Size());
  for (std::uint64_t at = begin; at < end && end - at >= 8 && int(boxes.size()) < maxBoxes;) {
    char head[16] = {};
    const std::size_t got =
        source.ReadAt(at, head, std::size_t(std::min<std::uint64_t>(16, end - at)));
    if (got < 8) break;
    const TBoxReader r(std::string_view(head, got));
    std::uint64_t length = r.U32(1);
    std::uint64_t header = 8;
    if (length == 1) {
      if (got < 16) break;
      length = r.U64(9);
      header = 16;
    } else if (length == 0) {
      length = end - at;  // up to the end of its parent
    }
    if (length < header || length > end - at) break;
    TSourceBox box;
    std::copy_n(head + 4, 4, box.Type);
    box.Begin = at + header;
    box.End = at + length;
    boxes.push_back(box);
    at += length;
  }
  return boxes;
}
