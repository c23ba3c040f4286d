#include "RawPreview.h"

#include <algorithm>
#include <vector>

#include "Errors.h"
#include "IfdEntries.h"
#include "Previews.h"
#include "TiffTags.h"

namespace {

// Raw files link a handful of directories; a crafted one links more.
constexpr std::size_t MaxDirectories = 32;
constexpr std::uint32_t MaxSubIfds = 16;

// A candidate from file, when it is a JPEG that can be shown: kept when
// larger than best.
void Consider(std::string_view file, std::uint64_t offset, std::uint64_t length,
              std::optional<TRawPreview>& best) {
  if (length < 4 || offset > file.size() || length > file.size() - offset) return;
  const std::string_view jpeg = file.substr(offset, length);
  if (jpeg.substr(0, 2) != "\xFF\xD8") return;
  const std::optional<TFrameSize> frame = JpegFrameSize(jpeg);
  // Lossless (0xC3) and the other frames carry raw data, not a picture.
  if (!frame || (frame->Marker != 0xC0 && frame->Marker != 0xC1 && frame->Marker != 0xC2)) return;
  const auto pixels = [](int w, int h) { return std::int64_t(w) * h; };
  if (best && pixels(frame->Width, frame->Height) <= pixels(best->Width, best->Height)) return;
  best = TRawPreview{offset, length, frame->Width, frame->Height};
}

// One value of a SHORT or LONG entry.
std::uint32_t Number(const TIfdEntries& dir, const TIfdEntry& e) {
  return e.Type == kShort ? dir.FieldWord(e) : dir.FieldLong(e);
}

// Walks the directory at TIFF offset `at` for its previews, and queues the
// directories it links to (the next one and its SubIFDs).
void ReadDirectory(const tEndInd& block, std::string_view file, std::uint32_t at,
                   std::vector<std::uint32_t>& queue, std::optional<TRawPreview>& best,
                   int& orientation) {
  const TIfdEntries dir(block, std::int64_t(at) + 1);
  std::uint32_t jpegAt = 0, jpegLength = 0, strip = 0, stripLength = 0, compression = 0;
  bool oneStrip = false;
  for (std::int64_t i = 0; i < dir.Count(); ++i) {
    const TIfdEntry e = dir.Entry(i);
    if (e.Count == 0 || (e.Type != kShort && e.Type != kLong)) continue;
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
      case kSubIfds: {
        const std::uint32_t n = std::min(e.Count, MaxSubIfds);
        if (e.Type != kLong) break;
        const std::int64_t values =
            e.Count == 1 ? e.FieldPosition() : std::int64_t(dir.FieldLong(e)) + 1;
        for (std::uint32_t k = 0; k < n; ++k)
          queue.push_back(std::uint32_t(block.ReadLongAt(values + 4 * k)));
        break;
      }
      default:
        break;
    }
  }
  if (jpegAt != 0) Consider(file, jpegAt, jpegLength, best);
  if (oneStrip && (compression == 6 || compression == 7)) Consider(file, strip, stripLength, best);
  if (const std::uint32_t next = dir.NextOffset(); next != 0) queue.push_back(next);
}

std::optional<TRawPreview> TiffPreview(std::string_view file) {
  tEndInd block;
  block.Block = file;
  block.BigEndian = file.substr(0, 2) == "MM";
  std::optional<TRawPreview> best;
  std::vector<std::uint32_t> queue{std::uint32_t(block.ReadLongAt(5))};
  std::vector<std::uint32_t> seen;
  int ifd0Orientation = 0;
  while (!queue.empty() && seen.size() < MaxDirectories) {
    const std::uint32_t at = queue.back();
    queue.pop_back();
    // A directory linked twice (a loop) is read once.
    if (at < 8 || std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
    seen.push_back(at);
    int orientation = 0;
    try {
      ReadDirectory(block, file, at, queue, best, orientation);
      if (seen.size() == 1) ifd0Orientation = orientation;
    } catch (const ReadError&) {
      // A directory cut by the end of the file: the previews found stand.
    }
  }
  if (best && ifd0Orientation >= 1 && ifd0Orientation <= 8) best->Orientation = ifd0Orientation;
  return best;
}

}  // namespace

std::optional<TRawPreview> LargestRawPreview(std::string_view file) {
  std::optional<TRawPreview> best;
  try {
    if (file.substr(0, 2) == "II" || file.substr(0, 2) == "MM") return TiffPreview(file);
    if (file.substr(0, 16) == "FUJIFILMCCD-RAW ") {
      tEndInd header;
      header.BigEndian = true;
      header.Block = file;
      Consider(file, std::uint32_t(header.ReadLongAt(85)), std::uint32_t(header.ReadLongAt(89)),
               best);
    }
  } catch (const ReadError&) {
    // A header cut short holds no preview.
  }
  return best;
}
