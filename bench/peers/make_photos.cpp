// Writes the benchmark's photos: camera JPEGs of the eight makers (Nikon's
// and Casio's several note layouts, both byte orders) with EXIF, GPS and
// interoperability directories and a maker note, some with IPTC and a
// comment, then tables, a frame header and 256 KiB of scan data as a real
// photo has. Run: peer_make_photos <directory> <count>.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "CameraPhotos.h"

using namespace exiftest;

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
    jpeg.App0().App1Exif(PhotoTiff(maker, i % 2 == 1, shot));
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
