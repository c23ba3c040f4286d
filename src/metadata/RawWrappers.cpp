// Camera raw files that wrap the metadata in a file of another kind:
// Fujifilm's RAF (an embedded JPEG) and Minolta's MRW (a TIFF block).
#include "FileReader.h"
#include "ImgData.h"

namespace {

// The RAF header: "FUJIFILMCCD-RAW ", format and camera fields, then at
// byte 84 the big-endian offset and length of the embedded JPEG.
constexpr std::size_t RafHeaderBytes = 92;
// An MRW holds a handful of blocks before its image data.
constexpr int MaxMrwBlocks = 64;

}  // namespace

bool TimgData::ScanRafFile(TFileReader& file, const TIPTCdata* reader) {
  char head[RafHeaderBytes] = {};
  if (file.Read(head, sizeof head) != sizeof head) return false;
  tEndInd header;
  header.BigEndian = true;
  header.Block = std::string_view(head, sizeof head);
  if (header.BytesAt(1, 16) != "FUJIFILMCCD-RAW ") return false;
  const std::uint32_t jpegAt = std::uint32_t(header.ReadLongAt(85));
  // A JPEG inside the header would be read from where the header ends.
  if (jpegAt < RafHeaderBytes) return false;
  file.Skip(jpegAt - RafHeaderBytes);
  return ScanJpegStream(file, reader);
}

bool TimgData::ScanMrwFile(TFileReader& file) {
  char head[8] = {};
  if (file.Read(head, sizeof head) != sizeof head) return false;
  tEndInd block;
  block.BigEndian = true;
  block.Block = std::string_view(head, sizeof head);
  if (block.BytesAt(1, 4) != std::string_view("\0MRM", 4)) return false;
  // The blocks fill the bytes the header counts, up to the image data.
  std::uint64_t left = std::uint32_t(block.ReadLongAt(5));
  for (int i = 0; i < MaxMrwBlocks && left >= 8; ++i) {
    if (file.Read(head, sizeof head) != sizeof head) return false;
    const std::uint32_t length = std::uint32_t(block.ReadLongAt(5));
    // The TIFF block's offsets count from its own first byte.
    if (block.BytesAt(1, 4) == std::string_view("\0TTW", 4)) return ScanTiffStream(file);
    if (length > left - 8) return false;
    left -= 8 + std::uint64_t(length);
    file.Skip(length);
  }
  return false;
}
