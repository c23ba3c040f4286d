// A HEIF file (".heic") through LoadMetadata with ReadMode 255: the walk of
// its boxes to the EXIF item and the walk of that item's TIFF part; then the
// time-only read, and the thumbnail and orientation taken from the block.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "ImgData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzinput::TInputFile input(".heic");
  static TimgData container(255);
  container.ReadMode = 255;
  const std::string& path = input.Hold(data, size);
  container.LoadMetadata(path);
  std::size_t sum = container.StatusText.size() + container.ExifThumbnail().size() +
                    std::size_t(container.ExifOrientation());
  if (container.ExifFound() && container.ExifInfo) {
    const TImageInfo& info = *container.ExifInfo;
    sum += info.DateTimeText.size() + info.Listing.size();
  }
  sum += container.ReadCaptureTime(path).size();
  return sum == std::size_t(-1);  // keeps the reads from being optimised away
}
