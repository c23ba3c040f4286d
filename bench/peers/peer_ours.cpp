// Chronolux's reader, as the photo list uses it: one container, ReadMode 255
// before every file, DateTimeText when the file has metadata and EXIF.

#include "ImgData.h"
#include "PeerMain.h"

int main(int argc, char** argv) {
  TimgData container(255);
  return peers::PeerMain(argc, argv, [&container](const std::string& path) {
    container.ReadMode = 255;
    container.LoadMetadata(path);
    if (container.AnyMetadataFound() && container.ExifFound())
      return container.ExifInfo->DateTimeText;
    return std::string();
  });
}
