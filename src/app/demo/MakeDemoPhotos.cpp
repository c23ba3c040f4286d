// Writes the demo event's photos into a folder and prints what the voice
// of the recording says when, for scripts/make-demo.sh:
//   length <seconds>
//   cue <seconds> <text>
//   click <seconds>         (a photo's shutter, either camera's)
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "DemoEvent.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // Lettering needs fonts, not a display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  try {
    WriteDemoPhotos(QString::fromLocal8Bit(argv[1]));
    WriteDemoPhonePhotos(QString::fromLocal8Bit(argv[1]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("length %.3f\n", DemoLengthMs / 1000.0);
  for (const TDemoCue& cue : DemoCues())
    std::printf("cue %.3f %s\n", cue.AtMs / 1000.0, cue.Text.c_str());
  for (const int moment : DemoShutterMoments()) std::printf("click %.3f\n", moment / 1000.0);
  return 0;
}
