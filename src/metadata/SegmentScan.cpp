// The container's scans: the segments of a JPEG stream up to its image data,
// the window of a TIFF-structured file, and the EXIF segment's header.
#include <algorithm>

#include "Errors.h"
#include "FileReader.h"
#include "ImgData.h"
#include "Iptc.h"
#include "TagTables.h"

namespace {

// Fixed sizes of the reader.
constexpr int MaxJpegSegments = 20;
constexpr std::int64_t TiffWindowBytes = 256000;

}  // namespace

bool TimgData::ScanJpegStream(TFileReader& file, const TIPTCdata* reader) {
  if (file.ReadByte() != 0xFF || file.ReadByte() != 0xD8) return false;
  SlotsUsed = 0;
  while (SlotsUsed < MaxJpegSegments) {
    // Fill bytes (0xFF runs) are skipped; any other byte is the marker code.
    int c = file.ReadByte();
    while (c == 0xFF) c = file.ReadByte();
    // A file that ends between segments ends the walk.
    if (c < 0) return AnyMetadataFound();
    const int hi = file.ReadByte();
    const int lo = hi < 0 ? -1 : file.ReadByte();
    if (lo < 0) return AnyMetadataFound();
    const std::int32_t length = hi * 256 + lo;
    // The length counts its own two bytes; less cannot be a segment.
    if (length < 2) throw ReaderError("JPEG segment length below 2");

    ++SlotsUsed;
    tSection& slot = SectionSlots[static_cast<std::size_t>(SlotsUsed - 1)];
    slot.MarkerCode = c;
    slot.SegmentLength = length;
    // A segment cut by the end of the file keeps its declared length, the
    // missing bytes being zeros (never a previous file's bytes).
    slot.SegmentBytes.resize(static_cast<std::size_t>(length));
    slot.SegmentBytes[0] = static_cast<char>(hi);
    slot.SegmentBytes[1] = static_cast<char>(lo);
    const std::size_t got = file.Read(slot.SegmentBytes.data() + 2, std::size_t(length) - 2);
    std::fill(slot.SegmentBytes.begin() + 2 + static_cast<std::ptrdiff_t>(got),
              slot.SegmentBytes.end(), '\0');
    if (file.Failed()) continue;

    // Metadata must show up among the first four segments.
    if (SlotsUsed == 5 && !AnyMetadataFound()) return false;

    switch (c) {
      case 0xD9:  // end of image
      case 0xDA:  // start of scan: the image data is never read
        return AnyMetadataFound();
      case 0xE1:
        if (SlotsUsed > 5 || ExifSection != nullptr) {
          --SlotsUsed;  // dropped; the next segment reuses the slot
          break;
        }
        ExifSection = &slot;
        NewExifInfo();
        Block = slot.SegmentBytes;
        ParseExifSection();
        break;
      case 0xED:
        if (IptcSection == nullptr) {
          IptcSection = &slot;
          // The IPTC object reading the file through this container is the
          // file's own: it is not replaced by a new one.
          if (IptcInfo == nullptr || IptcInfo.get() != reader)
            IptcInfo = std::make_unique<TIPTCdata>(this);
        }
        break;
      case 0xFE:
        CommentSection = &slot;
        break;
      default:
        break;
    }
  }
  return AnyMetadataFound();
}

bool TimgData::ScanTiffStream(TFileReader& file) {
  char head[8];
  if (file.Read(head, 2) != 2) return false;
  const std::string_view order(head, 2);
  if (order != "II" && order != "MM") return false;
  // The magic number and the first directory's offset are not used: the
  // first directory is taken to start at file offset 8.
  file.Read(head + 2, 6);

  tSection& slot = SectionSlots[0];
  slot.MarkerCode = 0;
  slot.SegmentLength = static_cast<std::int32_t>(TiffWindowBytes);
  // The window is always 256000 bytes; what lies beyond the end of the
  // file reads as zeros.
  slot.SegmentBytes.resize(static_cast<std::size_t>(TiffWindowBytes));
  const std::size_t got = file.Read(slot.SegmentBytes.data(), slot.SegmentBytes.size());
  std::fill(slot.SegmentBytes.begin() + static_cast<std::ptrdiff_t>(got), slot.SegmentBytes.end(),
            '\0');

  SlotsUsed = 1;
  ExifSection = &slot;
  NewExifInfo();
  ExifInfo->FromTiff = true;
  ExifInfo->Listing.clear();
  Block = slot.SegmentBytes;
  BigEndian = order == "MM";
  ExifInfo->Block = Block;
  ExifInfo->BigEndian = BigEndian;

  // The first directory is taken to be at file offset 8, position 1.
  ExifInfo->WalkDirectory(1, TiffFileBase, TiffWindowBytes, ExifDirectoryKind);
  ExifInfo->Derive35mmEquivalent();
  return true;
}

void TimgData::ParseExifSection() {
  if (ExifSection == nullptr || ExifInfo == nullptr) return;
  // After the length field: "Exif\0", then (past a pad byte) the byte order.
  if (BytesAt(3, 5) != std::string_view("Exif\0", 5)) {
    StatusText = "Incorrect Exif header";
    return;
  }
  const std::string_view order = BytesAt(9, 2);
  if (order == "II") {
    BigEndian = false;
  } else if (order == "MM") {
    BigEndian = true;
  } else {
    StatusText = "Invalid Exif alignment marker";
    return;
  }
  ExifInfo->Listing.clear();
  ExifInfo->Block = Block;
  ExifInfo->BigEndian = BigEndian;

  // An IFD0 offset of 0 is taken as 8, where the first directory follows
  // the TIFF header.
  std::int64_t o = ReadLongAt(13);
  if (o == 0) o = 8;
  ExifInfo->WalkDirectory(o + JpegSegmentBase, JpegSegmentBase,
                          std::int64_t(ExifSection->SegmentLength) - 6, ExifDirectoryKind);
  ExifInfo->Derive35mmEquivalent();
}
