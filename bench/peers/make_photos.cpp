// Writes the benchmark's photos: camera JPEGs of the eight makers (Nikon's
// and Casio's several note layouts, both byte orders) with EXIF, GPS and
// interoperability directories and a maker note, some with IPTC and a
// comment, a thumbnail (EXIF segments of 20 to 60 KB), then tables, a frame
// header and 256 KiB of scan data as a real photo has. Run: peer_make_photos <directory> <count>.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "CameraPhotos.h"

using namespace exiftest;

namespace {

// The TIFF structure with IFD1 linked after IFD0 (TIFF 6.0, section 2) and
// a JPEG thumbnail of `bytes` bytes, as cameras write it (EXIF 2.2, 4.5.4):
// EXIF segments of 20 to 60 KB.
std::string WithThumbnail(std::string tiff, bool bigEndian, std::size_t bytes) {
  const ByteWriter w(bigEndian);
  const auto word = [&](std::size_t at) {
    const auto b0 = std::uint8_t(tiff[at]), b1 = std::uint8_t(tiff[at + 1]);
    return bigEndian ? std::size_t(b0 << 8 | b1) : std::size_t(b1 << 8 | b0);
  };
  const std::size_t ifd0 = 8;  // where the builder lays it
  const std::size_t link = ifd0 + 2 + 12 * word(ifd0);
  if (tiff.size() % 2) tiff += '\0';
  const auto ifd1 = std::uint32_t(tiff.size());
  tiff.replace(link, 4, w.Long(ifd1));
  const std::uint32_t thumb = ifd1 + 2 + 2 * 12 + 4;
  tiff += w.Word(2);
  tiff += w.Word(0x0201) + w.Word(kLong) + w.Long(1) + w.Long(thumb);
  tiff += w.Word(0x0202) + w.Word(kLong) + w.Long(1) + w.Long(std::uint32_t(bytes));
  tiff += w.Long(0);
  tiff += "\xFF\xD8" + std::string(bytes - 4, '\x5A') + "\xFF\xD9";
  return tiff;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: peer_make_photos <directory> <count>\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int count = std::atoi(argv[2]);
  std::filesystem::create_directories(dir);
  // Entropy-coded bytes hold no 0xFF; any pattern will do for readers that
  // stop at the start of scan.
  std::string scan(256 * 1024, '\0');
  for (std::size_t i = 0; i < scan.size(); ++i) scan[i] = char((i * 2654435761u) >> 24 & 0x7F);
  const std::string quantisation(65, '\x10');
  const std::string frame("\x08\x0B\xD0\x0F\xA0\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 15);
  for (int i = 0; i < count; ++i) {
    const TMaker& maker = Makers[std::size_t(i) % std::size(Makers)];
    char shot[32];
    std::snprintf(shot, sizeof shot, "2011:04:25 %02d:%02d:%02d", 8 + i / 3600, i / 60 % 60,
                  i % 60);
    JpegBuilder jpeg;
    jpeg.App0().App1Exif(WithThumbnail(PhotoTiff(maker, i % 2 == 1, shot), i % 2 == 1,
                                       18000 + std::size_t(i % 5) * 10000));
    if (i % 5 == 0) jpeg.App13(IptcPayload()).Com("a comment");
    jpeg.Segment(0xDB, quantisation).Segment(0xC0, frame);
    jpeg.Segment(0xDA, std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
    jpeg.Bytes(scan).Bytes("\xFF\xD9");
    char name[64];
    std::snprintf(name, sizeof name, "%s-%04d.jpg", maker.Name.c_str(), i);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(jpeg.Result().data(), std::streamsize(jpeg.Result().size()));
    if (!out) {
      std::cerr << "cannot write " << (dir / name) << '\n';
      return 1;
    }
  }
  return 0;
}
