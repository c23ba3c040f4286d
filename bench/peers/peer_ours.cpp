// Chronolux's reader, as the photo list uses it: one container, reading each
// file for its capture time.

#include "ImgData.h"
#include "PeerMain.h"

int main(int argc, char** argv) {
  TimgData container(255);
  return peers::PeerMain(argc, argv, [&container](const std::string& path) {
    return container.ReadCaptureTime(path);
  });
}
