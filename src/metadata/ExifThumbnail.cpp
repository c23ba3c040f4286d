// What the window takes from the first two directories of an EXIF block
// beyond the walk's facts: the orientation and the thumbnail.
#include <optional>

#include "Errors.h"
#include "IfdEntries.h"
#include "ImgData.h"
#include "JpegSegments.h"

namespace {

// The EXIF segment of the file last read and where its first directory
// lies; none for a TIFF-structured file or a block that is not EXIF. A
// block cut inside the TIFF header throws ReadError.
bool OpenExifBlock(const TimgData& data, tEndInd& block, std::int64_t& ifd0) {
  const tSection* exif = data.ExifSection;
  if (exif == nullptr || exif->MarkerCode != 0xE1) return false;
  block.Block = exif->SegmentBytes;
  if (block.BytesAt(3, 5) != std::string_view("Exif\0", 5)) return false;
  const std::string_view order = block.BytesAt(9, 2);
  if (order != "II" && order != "MM") return false;
  block.BigEndian = order == "MM";
  std::int64_t o = static_cast<std::uint32_t>(block.ReadLongAt(13));
  if (o == 0) o = 8;  // as the walk takes it
  ifd0 = o + JpegSegmentBase;
  return true;
}

// The value of a SHORT or LONG entry of the directory at start.
std::optional<std::uint32_t> NumberOf(const tEndInd& block, std::int64_t start, std::uint16_t tag) {
  const TIfdEntries directory(block, start);
  for (std::int64_t i = 0; i < directory.Count(); ++i) {
    const TIfdEntry entry = directory.Entry(i);
    if (entry.Tag != tag) continue;
    switch (entry.Type) {
      case 3:
        return directory.FieldWord(entry);
      case 4:
        return directory.FieldLong(entry);
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view TimgData::ExifThumbnail() const {
  tEndInd block;
  std::int64_t ifd0 = 0;
  try {
    if (!OpenExifBlock(*this, block, ifd0)) return {};
    const std::uint32_t next = TIfdEntries(block, ifd0).NextOffset();
    if (next == 0) return {};
    const std::int64_t ifd1 = std::int64_t(next) + JpegSegmentBase;
    const std::optional<std::uint32_t> offset = NumberOf(block, ifd1, 0x0201);
    const std::optional<std::uint32_t> length = NumberOf(block, ifd1, 0x0202);
    if (!offset || !length || *length == 0) return {};
    const std::string_view jpeg =
        block.BytesAt(std::int64_t(*offset) + JpegSegmentBase, std::int64_t(*length));
    // Cut by the end of the block, or not a JPEG: no thumbnail.
    if (jpeg.size() != *length || !StartsAsJpeg(jpeg)) return {};
    return jpeg;
  } catch (const ReadError&) {
    return {};
  }
}

int TimgData::ExifOrientation() const {
  tEndInd block;
  std::int64_t ifd0 = 0;
  try {
    if (!OpenExifBlock(*this, block, ifd0)) return 0;
    const std::optional<std::uint32_t> value = NumberOf(block, ifd0, 0x0112);
    return value && *value >= 1 && *value <= 8 ? int(*value) : 0;
  } catch (const ReadError&) {
    return 0;
  }
}

std::pair<int, int> TimgData::JpegFrame() const {
  for (std::int32_t i = 0; i < SlotsUsed && i < std::int32_t(std::size(SectionSlots)); ++i) {
    const tSection& slot = SectionSlots[std::size_t(i)];
    const int m = slot.MarkerCode;
    // SOF0..SOF15 but DHT, JPG and DAC, which share the range.
    if (m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
    // After the length field: the sample precision, the lines, the samples
    // per line.
    tEndInd frame;
    frame.BigEndian = true;
    frame.Block = slot.SegmentBytes;
    try {
      const int height = frame.ReadWordAt(4);
      const int width = frame.ReadWordAt(6);
      if (width > 0 && height > 0) return {width, height};
    } catch (const ReadError&) {
    }
    return {0, 0};
  }
  return {0, 0};
}
