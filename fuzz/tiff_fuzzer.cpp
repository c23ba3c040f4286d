// A TIFF-structured file (".tif", as NEF files are read) through
// LoadMetadata with ReadMode 255: the first directory at file offset 8 in the
// 256000-byte window, its sub-directories, the maker notes of files read as
// TIFF and the 35 mm derivation. Odd-sized inputs are read with the detailed
// listing on.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "ImgData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzinput::TInputFile input(".tif");
  static TimgData container(255);
  container.Context.ListingDetail = size % 2 == 1 ? 1 : 0;
  container.ReadMode = 255;
  container.LoadMetadata(input.Hold(data, size));
  std::size_t sum = container.StatusText.size();
  if (container.ExifFound() && container.ExifInfo) {
    const TImageInfo& info = *container.ExifInfo;
    sum += info.DateTimeText.size() + info.Listing.size() + info.MakerNoteListing.size();
    for (std::int32_t i = 0; i < info.EntryCount; ++i)
      sum += info.EntryList[std::size_t(i)].DisplayText.size();
  }
  return sum == std::size_t(-1);  // keeps the reads from being optimised away
}
