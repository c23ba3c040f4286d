// A whole JPEG file through LoadMetadata with ReadMode 255, as the
// application reads a photo: the segment scan, the EXIF walk with its
// sub-directories, the maker notes and the 35 mm derivation; then the
// capture time, every entry and the file's IPTC datasets, and the time-only
// read of the same file. Odd-sized inputs are read with the detailed listing
// on, so its formatting is fuzzed too. Last, the camera previews the
// file's Multi-Picture index lists, and their frame sizes.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "ImgData.h"
#include "Iptc.h"
#include "Previews.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzinput::TInputFile input(".jpg");
  static TimgData container(255);
  container.Context.ListingDetail = size % 2 == 1 ? 1 : 0;
  container.ReadMode = 255;
  const std::string& path = input.Hold(data, size);
  container.LoadMetadata(path);
  std::size_t sum = container.StatusText.size();
  if (container.AnyMetadataFound() && container.ExifFound()) {
    const TImageInfo& info = *container.ExifInfo;
    sum += info.DateTimeText.size() + info.Listing.size() + info.MakerNoteListing.size();
    for (std::int32_t i = 0; i < info.EntryCount; ++i)
      sum += info.EntryList[std::size_t(i)].DisplayText.size();
    sum += info.FindEntryText("DateTimeOriginal").size();
  }
  if (container.IptcSection != nullptr && container.IptcInfo) {
    TIPTCdata& iptc = *container.IptcInfo;
    iptc.ParseIptcData(container.IptcSection->SegmentBytes);
    for (std::int32_t i = 0; i < iptc.EntryCount; ++i) sum += iptc.GetEntry(i).DisplayText.size();
  }
  // The time-only read of the same file, on the container the next full
  // read reuses.
  sum += container.ReadCaptureTime(path).size();
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  for (const TMpImage& image : LargeThumbnails(file))
    if (const std::optional<TFrameSize> frame =
            JpegFrameSize(file.substr(image.Offset, image.Length)))
      sum += std::size_t(frame->Width) * std::size_t(frame->Height);
  return sum == std::size_t(-1);  // keeps the reads from being optimised away
}
