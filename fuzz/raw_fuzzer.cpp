// A camera raw file (".cr3") through LoadMetadata with ReadMode 255: its
// first bytes decide the walk, a TIFF-structured raw's directories (ORF and
// RW2 headers included), a CR3's boxes to Canon's TIFF blocks, a CRW's heap,
// a RAF's header or an MRW's blocks; then the time-only read and the search
// for the JPEG previews, from memory and from the file by offset.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "ImgData.h"
#include "RawPreview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzzinput::TInputFile input(".cr3");
  static TimgData container(255);
  container.ReadMode = 255;
  const std::string& path = input.Hold(data, size);
  container.LoadMetadata(path);
  std::size_t sum = container.StatusText.size() + std::size_t(container.ExifOrientation());
  if (container.ExifFound() && container.ExifInfo) {
    const TImageInfo& info = *container.ExifInfo;
    sum += info.DateTimeText.size() + info.Listing.size() + info.MakerNoteListing.size();
  }
  sum += container.PreciseCaptureTime().Text().size();
  sum += container.ReadCaptureTime(path).size();
  const auto preview =
      LargestRawPreview(std::string_view(reinterpret_cast<const char*>(data), size));
  if (preview) sum += std::size_t(preview->Length) + std::size_t(preview->Orientation);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    for (const TRawPreview& p : RawPreviews(THeifFile(fd))) sum += std::size_t(p.Width);
    ::close(fd);
  }
  return sum == std::size_t(-1);  // keeps the reads from being optimised away
}
