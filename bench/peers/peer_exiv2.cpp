// libexiv2 through its public API: open the image, read its metadata, take
// Exif.Photo.DateTimeOriginal, else Exif.Image.DateTime.

#include <exiv2/exiv2.hpp>

#include "PeerMain.h"

int main(int argc, char** argv) {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  return peers::PeerMain(argc, argv, [](const std::string& path) {
    try {
      auto image = Exiv2::ImageFactory::open(path);
      if (!image.get()) return std::string();
      image->readMetadata();
      const Exiv2::ExifData& exif = image->exifData();
      for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTime"}) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it != exif.end()) return it->toString();
      }
    } catch (const Exiv2::AnyError&) {
    }
    return std::string();
  });
}
