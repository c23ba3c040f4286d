#include "Previews.h"

#include <algorithm>

#include "Errors.h"
#include "ImgData.h"

namespace {

// The index lists a handful of pictures; more is a damaged index.
constexpr std::uint32_t MaxMpEntries = 64;

struct TSegment {
  int Marker = 0;
  std::string_view Payload;  // after the length field
};

// Calls visit with each segment of the JPEG stream before its image data,
// until visit returns true; stops at a segment the stream does not hold.
template <class TVisit>
void VisitSegments(std::string_view jpeg, TVisit visit) {
  if (jpeg.substr(0, 2) != "\xFF\xD8") return;
  std::size_t p = 2;
  for (;;) {
    // Fill bytes before a marker.
    while (p < jpeg.size() && static_cast<unsigned char>(jpeg[p]) == 0xFF && p + 1 < jpeg.size() &&
           static_cast<unsigned char>(jpeg[p + 1]) == 0xFF)
      ++p;
    if (jpeg.size() - p < 4 || static_cast<unsigned char>(jpeg[p]) != 0xFF) return;
    const int marker = static_cast<unsigned char>(jpeg[p + 1]);
    if (marker == 0xDA || marker == 0xD9) return;
    const std::size_t length = std::size_t(static_cast<unsigned char>(jpeg[p + 2])) << 8 |
                               static_cast<unsigned char>(jpeg[p + 3]);
    if (length < 2 || length > jpeg.size() - p - 2) return;
    if (visit(TSegment{marker, jpeg.substr(p + 4, length - 2)})) return;
    p += 2 + length;
  }
}

}  // namespace

std::vector<TMpImage> LargeThumbnails(std::string_view file) {
  std::vector<TMpImage> found;
  VisitSegments(file, [&](const TSegment& segment) {
    if (segment.Marker != 0xE2 || segment.Payload.substr(0, 4) != std::string_view("MPF\0", 4))
      return false;
    // Offsets count from the index's byte order mark, in the file.
    const std::uint64_t base = std::uint64_t(segment.Payload.data() - file.data()) + 4;
    tEndInd index;
    index.Block = segment.Payload.substr(4);
    try {
      const std::string_view order = index.BytesAt(1, 2);
      if (order != "II" && order != "MM") return true;
      index.BigEndian = order == "MM";
      if (index.ReadWordAt(3) != 42) return true;
      const std::int64_t ifd = std::int64_t(std::uint32_t(index.ReadLongAt(5))) + 1;
      const std::int64_t count = index.ReadWordAt(ifd);
      for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t e = ifd + 2 + 12 * i;
        // MPEntry: 16 bytes per picture, the primary first.
        if (index.ReadWordAt(e) != 0xB002 || index.ReadWordAt(e + 2) != 7) continue;
        const std::uint32_t entries =
            std::min<std::uint32_t>(std::uint32_t(index.ReadLongAt(e + 4)) / 16, MaxMpEntries);
        const std::int64_t at = std::int64_t(std::uint32_t(index.ReadLongAt(e + 8))) + 1;
        for (std::uint32_t n = 1; n < entries; ++n) {
          const std::int64_t entry = at + 16 * std::int64_t(n);
          const std::uint32_t attribute = std::uint32_t(index.ReadLongAt(entry));
          const std::uint32_t type = attribute & 0xFFFFFF;
          const std::uint32_t format = (attribute >> 24) & 7;
          if (format != 0 ||
              (type != MpTypeLargeThumbnailVga && type != MpTypeLargeThumbnailFullHd))
            continue;
          const std::uint64_t length = std::uint32_t(index.ReadLongAt(entry + 4));
          const std::uint64_t offset = base + std::uint32_t(index.ReadLongAt(entry + 8));
          if (length < 4 || offset > file.size() || length > file.size() - offset) continue;
          if (file.substr(offset, 2) != "\xFF\xD8") continue;
          found.push_back({type, offset, length});
        }
        break;
      }
    } catch (const ReadError&) {
      // An index cut by its segment: what was read before stands.
    }
    return true;
  });
  return found;
}

std::optional<TFrameSize> JpegFrameSize(std::string_view jpeg) {
  std::optional<TFrameSize> size;
  VisitSegments(jpeg, [&](const TSegment& segment) {
    const int m = segment.Marker;
    // SOF0..SOF15 but DHT, JPG and DAC, which share the range.
    if (m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) return false;
    if (segment.Payload.size() < 5) return true;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(segment.Payload[i]); };
    const int height = byte(1) << 8 | byte(2);
    const int width = byte(3) << 8 | byte(4);
    if (width > 0 && height > 0) size = TFrameSize{width, height};
    return true;
  });
  return size;
}
