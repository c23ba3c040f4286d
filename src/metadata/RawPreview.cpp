#include "RawPreview.h"

#include <algorithm>
#include <string>

#include "CiffHeap.h"
#include "Errors.h"
#include "IfdEntries.h"
#include "Previews.h"
#include "TiffTags.h"

namespace {

// Raw files link a handful of directories; a crafted one links more.
constexpr std::size_t MaxDirectories = 32;
constexpr std::uint32_t MaxSubIfds = 16;
// A raw file's directories hold some dozens of entries.
constexpr std::uint32_t MaxDirectoryEntries = 1024;
// A camera's JPEG declares its frame after a few tables and an EXIF segment:
// the frame is looked for in the preview's first bytes only.
constexpr std::uint64_t FrameSearchBytes = 128 << 10;

// The bytes [offset, offset + n) of the file, fewer where it ends.
std::string ReadBytes(const THeifSource& file, std::uint64_t offset, std::uint64_t n) {
  if (offset >= file.Size()) return {};
  std::string bytes(std::size_t(std::min(n, file.Size() - offset)), '\0');
  bytes.resize(file.ReadAt(offset, bytes.data(), bytes.size()));
  return bytes;
}

class TPreviewList {
 public:
  explicit TPreviewList(const THeifSource& file) : m_file(file) {}

  // A candidate, when it is a JPEG that can be shown.
  void Consider(std::uint64_t offset, std::uint64_t length, int orientation = 0) {
    const std::uint64_t size = m_file.Size();
    if (length < 4 || offset > size || length > size - offset) return;
    for (const TRawPreview& p : m_found)
      if (p.Offset == offset) return;
    const std::string head = ReadBytes(m_file, offset, std::min(length, FrameSearchBytes));
    if (head.substr(0, 2) != "\xFF\xD8") return;
    const std::optional<TFrameSize> frame = JpegFrameSize(head);
    // Lossless (0xC3) and the other frames carry raw data, not a picture.
    if (!frame || (frame->Marker != 0xC0 && frame->Marker != 0xC1 && frame->Marker != 0xC2)) return;
    if (std::int64_t(frame->Width) * frame->Height > MaxRawPreviewPixels) return;
    m_found.push_back({offset, length, frame->Width, frame->Height, orientation});
  }

  std::vector<TRawPreview> Sorted(int orientation) {
    if (orientation >= 1 && orientation <= 8)
      for (TRawPreview& p : m_found) p.Orientation = orientation;
    std::stable_sort(m_found.begin(), m_found.end(),
                     [](const TRawPreview& a, const TRawPreview& b) {
                       return std::int64_t(a.Width) * a.Height < std::int64_t(b.Width) * b.Height;
                     });
    return std::move(m_found);
  }

 private:
  const THeifSource& m_file;
  std::vector<TRawPreview> m_found;
};

// One value of a SHORT or LONG entry.
std::uint32_t Number(const TIfdEntries& dir, const TIfdEntry& e) {
  return e.Type == kShort ? dir.FieldWord(e) : dir.FieldLong(e);
}

// What a directory of the walk is: Minolta keeps its preview in the maker
// note, a plain directory reached through the EXIF directory.
enum class TDirectory { Plain, Exif, MinoltaNote };

struct TQueued {
  std::uint32_t At;
  TDirectory Kind;
};

// The previews of the TIFF file whose header stands at file offset base
// (offsets inside it count from there), and IFD0's orientation.
class TTiffWalk {
 public:
  TTiffWalk(const THeifSource& file, std::uint64_t base, bool minolta, TPreviewList& list)
      : m_file(file), m_base(base), m_minolta(minolta), m_list(list) {}

  int Walk() {
    const std::string header = ReadBytes(m_file, m_base, 8);
    if (header.size() < 8) return 0;
    m_bigEndian = header.substr(0, 2) == "MM";
    tEndInd h = Reader(header);
    std::vector<TQueued> queue{{std::uint32_t(h.ReadLongAt(5)), TDirectory::Plain}};
    std::vector<std::uint32_t> seen;
    int ifd0Orientation = 0;
    while (!queue.empty() && seen.size() < MaxDirectories) {
      const TQueued next = queue.back();
      queue.pop_back();
      // A directory linked twice (a loop) is read once.
      if (next.At < 8 || std::find(seen.begin(), seen.end(), next.At) != seen.end()) continue;
      seen.push_back(next.At);
      int orientation = 0;
      try {
        ReadDirectory(next, queue, orientation);
      } catch (const ReaderError&) {
        // A directory cut by the end of the file: the previews found stand.
      }
      if (seen.size() == 1) ifd0Orientation = orientation;
    }
    return ifd0Orientation;
  }

 private:
  tEndInd Reader(std::string_view bytes) const {
    tEndInd r;
    r.BigEndian = m_bigEndian;
    r.Block = bytes;
    return r;
  }

  // The LONGs at TIFF offset `at`, as many as fit in the file.
  std::vector<std::uint32_t> Longs(std::uint32_t at, std::uint32_t n) const {
    const std::string bytes = ReadBytes(m_file, m_base + at, 4 * std::uint64_t(n));
    const tEndInd r = Reader(bytes);
    std::vector<std::uint32_t> values;
    for (std::uint32_t k = 0; 4 * std::size_t(k) + 4 <= bytes.size(); ++k)
      values.push_back(std::uint32_t(r.ReadLongAt(1 + 4 * std::int64_t(k))));
    return values;
  }

  void ReadDirectory(const TQueued& at, std::vector<TQueued>& queue, int& orientation) {
    const std::string countBytes = ReadBytes(m_file, m_base + at.At, 2);
    const std::uint32_t count = Reader(countBytes).ReadWordAt(1);
    if (count > MaxDirectoryEntries) return;
    // Only the directory itself is read: its entries and the next offset.
    const std::string bytes = ReadBytes(m_file, m_base + at.At, 2 + 12 * std::uint64_t(count) + 4);
    const tEndInd block = Reader(bytes);
    const TIfdEntries dir(block, 1);
    std::uint32_t jpegAt = 0, jpegLength = 0, strip = 0, stripLength = 0, compression = 0;
    bool oneStrip = false;
    for (std::int64_t i = 0; i < dir.Count(); ++i) {
      const TIfdEntry e = dir.Entry(i);
      if (e.Count == 0) continue;
      if (at.Kind == TDirectory::Exif) {
        if (e.Tag == kMakerNote && e.Type == 7 && e.Count > 4)
          queue.push_back({dir.FieldLong(e), TDirectory::MinoltaNote});
        continue;
      }
      if (at.Kind == TDirectory::MinoltaNote) {
        // 0x0081 holds an older camera's preview itself; 0x0088 and 0x0089
        // locate a newer one's, from the TIFF header.
        if (e.Tag == 0x0081 && e.Type == 7 && e.Count > 4)
          m_list.Consider(m_base + dir.FieldLong(e), e.Count);
        else if (e.Tag == 0x0088 && e.Type == kLong)
          jpegAt = dir.FieldLong(e);
        else if (e.Tag == 0x0089 && e.Type == kLong)
          jpegLength = dir.FieldLong(e);
        continue;
      }
      if (e.Type != kShort && e.Type != kLong) continue;
      switch (e.Tag) {
        case kOrientation:
          orientation = int(Number(dir, e));
          break;
        case 0x0201:
          jpegAt = Number(dir, e);
          break;
        case 0x0202:
          jpegLength = Number(dir, e);
          break;
        case 0x0103:
          compression = Number(dir, e);
          break;
        case 0x0111:
          oneStrip = e.Count == 1;
          strip = Number(dir, e);
          break;
        case 0x0117:
          stripLength = Number(dir, e);
          break;
        case kSubIfds:
          if (e.Type != kLong) break;
          if (e.Count == 1)
            queue.push_back({dir.FieldLong(e), TDirectory::Plain});
          else
            for (const std::uint32_t sub : Longs(dir.FieldLong(e), std::min(e.Count, MaxSubIfds)))
              queue.push_back({sub, TDirectory::Plain});
          break;
        case kExifOffset:
          if (m_minolta) queue.push_back({dir.FieldLong(e), TDirectory::Exif});
          break;
        default:
          break;
      }
    }
    if (jpegAt != 0) m_list.Consider(m_base + jpegAt, jpegLength);
    if (oneStrip && (compression == 6 || compression == 7))
      m_list.Consider(m_base + strip, stripLength);
    if (at.Kind != TDirectory::Plain) return;
    if (const std::uint32_t next = dir.NextOffset(); next != 0)
      queue.push_back({next, TDirectory::Plain});
  }

  const THeifSource& m_file;
  std::uint64_t m_base;
  bool m_minolta;
  TPreviewList& m_list;
  bool m_bigEndian = false;
};

std::uint32_t Be32(std::string_view b, std::size_t at) {
  if (b.size() < at + 4) return 0;
  const auto u = [&](std::size_t i) {
    return std::uint32_t(static_cast<unsigned char>(b[at + i]));
  };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

// Canon's CR3 previews: a JPEG whose length stands 12 bytes into the box
// and whose bytes start 16 bytes in (the same layout in PRVW and THMB).
void ConsiderCanonBox(const THeifSource& file, const TSourceBox& box, TPreviewList& list) {
  const std::string head = ReadBytes(file, box.Begin, 16);
  if (head.size() < 16 || box.End - box.Begin < 16) return;
  // A JPEG said to run past its box is not taken.
  const std::uint64_t length = Be32(head, 12);
  if (length <= box.End - box.Begin - 16) list.Consider(box.Begin + 16, length);
}

// The one box of this type among the children of `box`, if any.
std::optional<TSourceBox> Child(const THeifSource& file, const TSourceBox& box,
                                std::string_view type, std::uint64_t skip = 0) {
  for (const TSourceBox& child : SourceBoxes(file, box.Begin + skip, box.End, 64))
    if (child.Is(type)) return child;
  return std::nullopt;
}

// A CR3's first track holds the full-size JPEG as its one sample: the
// sample's length in the sample size box (stsz), its offset in the chunk
// offset box (co64, or stco). The raw tracks' samples are no JPEG.
void ConsiderTrackJpeg(const THeifSource& file, const TSourceBox& trak, TPreviewList& list) {
  std::optional<TSourceBox> box = Child(file, trak, "mdia");
  if (box) box = Child(file, *box, "minf");
  if (box) box = Child(file, *box, "stbl");
  if (!box) return;
  const std::optional<TSourceBox> stsz = Child(file, *box, "stsz");
  std::optional<TSourceBox> chunks = Child(file, *box, "co64");
  const bool wide = chunks.has_value();
  if (!wide) chunks = Child(file, *box, "stco");
  if (!stsz || !chunks) return;
  // Full boxes: version and flags, then sample size, count and the sizes.
  const std::string sizes = ReadBytes(file, stsz->Begin, 16);
  const std::string offsets = ReadBytes(file, chunks->Begin, wide ? 16 : 12);
  if (sizes.size() < 12 || offsets.size() < (wide ? 16u : 12u) || Be32(offsets, 4) == 0) return;
  std::uint64_t length = Be32(sizes, 4);
  if (length == 0 && Be32(sizes, 8) > 0) length = Be32(sizes, 12);
  const std::uint64_t at =
      wide ? std::uint64_t(Be32(offsets, 8)) << 32 | Be32(offsets, 12) : Be32(offsets, 8);
  list.Consider(at, length);
}

void Cr3Previews(const THeifSource& file, TPreviewList& list) {
  static constexpr std::string_view PreviewUuid(
      "\xEA\xF4\x2B\x5E\x1C\x98\x4B\x88\xB9\xFB\xB7\xDC\x40\x6E\x4D\x16", 16);
  static constexpr std::string_view CanonUuid(
      "\x85\xC0\xB6\x87\x82\x0F\x11\xE0\x81\x11\xF4\xCE\x46\x2B\x6A\x48", 16);
  const std::vector<TSourceBox> top = SourceBoxes(file, 0, file.Size());
  if (top.empty() || !top[0].Is("ftyp") || ReadBytes(file, top[0].Begin, 4) != "crx ") return;
  const auto uuidOf = [&](const TSourceBox& box) {
    return box.Is("uuid") ? ReadBytes(file, box.Begin, 16) : std::string();
  };
  for (const TSourceBox& box : top) {
    if (uuidOf(box) == PreviewUuid) {
      // Eight bytes of Canon's own stand between the UUID and the preview.
      for (const TSourceBox& prvw : SourceBoxes(file, box.Begin + 24, box.End, 8))
        if (prvw.Is("PRVW")) ConsiderCanonBox(file, prvw, list);
    } else if (box.Is("moov")) {
      for (const TSourceBox& child : SourceBoxes(file, box.Begin, box.End, 64)) {
        if (child.Is("trak")) ConsiderTrackJpeg(file, child, list);
        if (uuidOf(child) != CanonUuid) continue;
        for (const TSourceBox& thumb : SourceBoxes(file, child.Begin + 16, child.End, 64))
          if (thumb.Is("THMB")) ConsiderCanonBox(file, thumb, list);
      }
    }
  }
}

// A CRW's JPEG and thumbnail, and the rotation its image record gives.
int CrwPreviews(const THeifSource& file, TPreviewList& list) {
  std::uint64_t begin = 0, end = 0;
  if (!CiffRootHeap(file, begin, end)) return 0;
  int orientation = 0;
  WalkCiffHeap(file, begin, end, [&](const TCiffRecord& record) {
    const std::uint16_t tag = record.Type & 0x3FFF;
    if (tag == 0x2007 || tag == 0x2008) list.Consider(record.At, record.Length);
    // ImageInfo: width, height, pixel aspect ratio, then the rotation in
    // degrees (a signed LONG) that turns the picture upright.
    if (tag == 0x1810 && record.Length >= 16) {
      const std::string info = ReadBytes(file, record.At + 12, 4);
      if (info.size() < 4) return;
      const std::int32_t degrees =
          std::int32_t(std::uint32_t(static_cast<unsigned char>(info[0])) |
                       std::uint32_t(static_cast<unsigned char>(info[1])) << 8 |
                       std::uint32_t(static_cast<unsigned char>(info[2])) << 16 |
                       std::uint32_t(static_cast<unsigned char>(info[3])) << 24);
      orientation = degrees == 0     ? 1
                    : degrees == 90  ? 6
                    : degrees == 180 ? 3
                    : degrees == 270 ? 8
                                     : 0;
    }
  });
  return orientation;
}

// An MRW's blocks up to its TIFF block, whose previews are its own.
int MrwPreviews(const THeifSource& file, TPreviewList& list) {
  const std::string head = ReadBytes(file, 0, 8);
  const std::uint64_t end = 8 + std::uint64_t(Be32(head, 4));
  std::uint64_t at = 8;
  for (int i = 0; i < 64 && at <= end && end - at >= 8; ++i) {
    const std::string block = ReadBytes(file, at, 8);
    if (block.size() < 8) return 0;
    const std::uint64_t length = Be32(block, 4);
    if (block.substr(0, 4) == std::string_view("\0TTW", 4))
      return TTiffWalk(file, at + 8, true, list).Walk();
    at += 8 + length;
  }
  return 0;
}

}  // namespace

std::vector<TRawPreview> RawPreviews(const THeifSource& file) {
  TPreviewList list(file);
  int orientation = 0;
  const std::string start = ReadBytes(file, 0, 16);
  try {
    if (start.size() >= 14 && start.substr(6, 8) == "HEAPCCDR") {
      orientation = CrwPreviews(file, list);
    } else if (start.substr(0, 2) == "II" || start.substr(0, 2) == "MM") {
      orientation = TTiffWalk(file, 0, false, list).Walk();
    } else if (start == "FUJIFILMCCD-RAW ") {
      const std::string header = ReadBytes(file, 84, 8);
      if (header.size() == 8) list.Consider(Be32(header, 0), Be32(header, 4));
    } else if (start.substr(0, 4) == std::string_view("\0MRM", 4)) {
      orientation = MrwPreviews(file, list);
    } else if (LooksLikeHeif(start)) {
      Cr3Previews(file, list);
    }
  } catch (const ReaderError&) {
    // A header cut short: the previews found before it stand.
  }
  return list.Sorted(orientation);
}

std::optional<TRawPreview> LargestRawPreview(const THeifSource& file) {
  std::vector<TRawPreview> previews = RawPreviews(file);
  if (previews.empty()) return std::nullopt;
  return previews.back();
}

std::optional<TRawPreview> LargestRawPreview(std::string_view file) {
  return LargestRawPreview(THeifBytes(file));
}
