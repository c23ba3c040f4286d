#include "Previews.h"

#include <algorithm>

#include "Errors.h"
#include "IfdEntries.h"
#include "ImgData.h"
#include "JpegSegments.h"

namespace {

// The index lists a handful of pictures; more is a damaged index.
constexpr std::uint32_t MaxMpEntries = 64;

// Calls visit with each segment of the JPEG stream before its image data,
// until visit returns true; stops at a segment the stream does not hold.
template <class TVisit>
void VisitSegments(std::string_view jpeg, TVisit visit) {
  TJpegSegments segments(jpeg);
  TJpegSegment segment;
  while (segments.Next(segment))
    if (visit(segment)) return;
}

// The Multi-Picture entries (MPEntry, tag 0xB002, UNDEFINED) of the index
// at position ifd: 16 bytes per picture, the primary first.
void ListLargeThumbnails(const tEndInd& index, std::int64_t ifd, std::string_view file,
                         std::uint64_t base, std::vector<TMpImage>& found) {
  const TIfdEntries directory(index, ifd);
  for (std::int64_t i = 0; i < directory.Count(); ++i) {
    const TIfdEntry mp = directory.Entry(i);
    if (mp.Tag != 0xB002 || mp.Type != 7) continue;
    const std::uint32_t entries = std::min<std::uint32_t>(mp.Count / 16, MaxMpEntries);
    const std::int64_t at = std::int64_t(directory.FieldLong(mp)) + 1;
    for (std::uint32_t n = 1; n < entries; ++n) {
      const std::int64_t entry = at + 16 * std::int64_t(n);
      const std::uint32_t attribute = std::uint32_t(index.ReadLongAt(entry));
      const std::uint32_t type = attribute & 0xFFFFFF;
      const std::uint32_t format = (attribute >> 24) & 7;
      if (format != 0 || (type != MpTypeLargeThumbnailVga && type != MpTypeLargeThumbnailFullHd))
        continue;
      const std::uint64_t length = std::uint32_t(index.ReadLongAt(entry + 4));
      const std::uint64_t offset = base + std::uint32_t(index.ReadLongAt(entry + 8));
      if (length < 4 || offset > file.size() || length > file.size() - offset) continue;
      if (!StartsAsJpeg(file.substr(offset, 2))) continue;
      found.push_back({type, offset, length});
    }
    return;
  }
}

}  // namespace

std::vector<TMpImage> LargeThumbnails(std::string_view file) {
  std::vector<TMpImage> found;
  VisitSegments(file, [&](const TJpegSegment& segment) {
    if (segment.Marker != 0xE2 || segment.Payload.substr(0, 4) != std::string_view("MPF\0", 4))
      return false;
    // Offsets count from the index's byte order mark, in the file.
    const std::uint64_t base = std::uint64_t(segment.Offset) + 4;
    tEndInd index;
    index.Block = segment.Payload.substr(4);
    try {
      const std::string_view order = index.BytesAt(1, 2);
      if (order != "II" && order != "MM") return true;
      index.BigEndian = order == "MM";
      if (index.ReadWordAt(3) != 42) return true;
      const std::int64_t ifd = std::int64_t(std::uint32_t(index.ReadLongAt(5))) + 1;
      ListLargeThumbnails(index, ifd, file, base, found);
    } catch (const ReadError&) {
      // An index cut by its segment: what was read before stands.
    }
    return true;
  });
  return found;
}

std::optional<TFrameSize> JpegFrameSize(std::string_view jpeg) {
  std::optional<TFrameSize> size;
  VisitSegments(jpeg, [&](const TJpegSegment& segment) {
    const int m = segment.Marker;
    // SOF0..SOF15 but DHT, JPG and DAC, which share the range.
    if (m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) return false;
    if (segment.Payload.size() < 5) return true;
    // Sample precision, then the number of lines and of samples per line.
    tEndInd frame;
    frame.BigEndian = true;
    frame.Block = segment.Payload;
    const int height = frame.ReadWordAt(2);
    const int width = frame.ReadWordAt(4);
    if (width > 0 && height > 0) size = TFrameSize{width, height, m};
    return true;
  });
  return size;
}
