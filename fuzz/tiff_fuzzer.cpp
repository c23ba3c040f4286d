// A TIFF-structured file (".tif", as NEF files are read) through
// LoadMetadata with ReadMode 255: the first directory where the header puts
// it, the block grown to what the walk needs, its sub-directories, the maker
// notes of files read as TIFF and the 35 mm derivation; then the time-only
// read of the same file. Odd-sized inputs are read with the detailed listing
// on.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "ImgData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzinput::TInputFile input(".tif");
  static TimgData container(255);
  container.Context.ListingDetail = size % 2 == 1 ? 1 : 0;
  container.ReadMode = 255;
  const std::string& path = input.Hold(data, size);
  container.LoadMetadata(path);
  std::size_t sum = container.StatusText.size();
  if (container.ExifFound() && container.ExifInfo) {
    const TImageInfo& info = *container.ExifInfo;
    sum += info.DateTimeText.size() + info.Listing.size() + info.MakerNoteListing.size();
    for (std::int32_t i = 0; i < info.EntryCount; ++i)
      sum += info.EntryList[std::size_t(i)].DisplayText.size();
  }
  // The time-only read of the same file, on the container the next full
  // read reuses.
  sum += container.ReadCaptureTime(path).size();
  return sum == std::size_t(-1);  // keeps the reads from being optimised away
}
