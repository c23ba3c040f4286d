// chronolux-export: writes an event's video, marks and corrected photo
// copies, as "Export..." in the window does.
//
//   chronolux-export EVENT.chronolux [OUTPUTS]
//   chronolux-export --recording FILE --sync PHOTO=SECONDS PHOTO... [OUTPUTS]
//
// Progress goes to standard error; the exit status is 0 on success, 1 when
// the export failed (nothing is then left behind), 2 for a wrong command line.

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "EventFile.h"
#include "Export.h"
#include "ExportJobFromEvent.h"
#include "ImgData.h"
#include "PhotoCatalogue.h"

namespace {

constexpr char Usage[] =
    "Usage: chronolux-export EVENT.chronolux [OUTPUTS]\n"
    "       chronolux-export --recording FILE --sync PHOTO=SECONDS PHOTO... [OUTPUTS]\n"
    "Outputs (at least one):\n"
    "  --video OUT.mp4   the recording with each photo at its moment, a chapter per photo\n"
    "  --size 1080|720   the video's frame: 1920x1080 (default) or 1280x720\n"
    "  --labels OUT.txt  an Audacity label track\n"
    "  --vtt OUT.vtt     WebVTT chapters\n"
    "  --csv OUT.csv     photo, camera, capture time, mapped time, position in ms\n"
    "  --photos DIR      copies of the photos with their dates corrected\n"
    "--sync ties PHOTO to that second of the recording; the other photos follow\n"
    "their capture times.\n";

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "chronolux-export: %s\n", message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TExportOptions options;
  std::string eventPath, recording, syncPhoto;
  double syncSeconds = 0;
  bool synced = false;
  std::vector<std::string> photos;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    try {
      if (arg == "--video") {
        options.VideoPath = value();
      } else if (arg == "--size") {
        const std::string size = value();
        if (size != "1080" && size != "720") throw std::invalid_argument("--size is 1080 or 720");
        options.VideoHeight = std::stoi(size);
      } else if (arg == "--labels") {
        options.LabelsPath = value();
      } else if (arg == "--vtt") {
        options.VttPath = value();
      } else if (arg == "--csv") {
        options.CsvPath = value();
      } else if (arg == "--photos") {
        options.PhotosDir = value();
      } else if (arg == "--recording") {
        recording = value();
      } else if (arg == "--sync") {
        const std::string sync = value();
        const std::size_t equals = sync.rfind('=');
        if (equals == std::string::npos) throw std::invalid_argument("--sync takes PHOTO=SECONDS");
        syncPhoto = sync.substr(0, equals);
        std::size_t used = 0;
        syncSeconds = std::stod(sync.substr(equals + 1), &used);
        if (used != sync.size() - equals - 1) throw std::invalid_argument("bad seconds in --sync");
        synced = true;
      } else if (arg == "--help" || arg == "-h") {
        std::fputs(Usage, stdout);
        return 0;
      } else if (arg.starts_with("--")) {
        throw std::invalid_argument("unknown option " + arg);
      } else if (recording.empty() && eventPath.empty() && !synced && photos.empty() &&
                 arg.ends_with(".chronolux")) {
        eventPath = arg;
      } else {
        photos.push_back(arg);
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "chronolux-export: %s\n%s", e.what(), Usage);
      return 2;
    }
  }

  if (options.VideoPath.empty() && options.LabelsPath.empty() && options.VttPath.empty() &&
      options.CsvPath.empty() && options.PhotosDir.empty())
    return Fail(std::string("choose at least one output\n") + Usage, 2);

  TEvent event;
  try {
    if (!eventPath.empty()) {
      if (!recording.empty() || synced || !photos.empty())
        return Fail(std::string("an event file takes no --recording, --sync or photos\n") + Usage,
                    2);
      event = ReadEventFile(QString::fromStdString(eventPath));
    } else {
      if (recording.empty() || !synced)
        return Fail(std::string("give an event file, or --recording and --sync\n") + Usage, 2);
      // The synchronised photo is one of the photos, named or not.
      bool listed = false;
      for (const std::string& photo : photos) listed = listed || photo == syncPhoto;
      if (!listed) photos.insert(photos.begin(), syncPhoto);
      event.Recording = QFileInfo(QString::fromStdString(recording)).absoluteFilePath();
      TimgData reader;
      for (const std::string& photo : photos)
        event.Photos.push_back({photo, ReadShotTime(reader, photo)});
      for (const tpic& photo : event.Photos)
        if (photo.FileName == syncPhoto) {
          if (photo.ShotTime == 0)
            return Fail("the photo " + syncPhoto + " has no capture time to synchronise with", 1);
          event.TimeOrigin = photo.ShotTime;
        }
      event.TimeShift = std::int32_t(syncSeconds * 1000 + (syncSeconds >= 0 ? 0.5 : -0.5));
    }
  } catch (const std::exception& e) {
    return Fail(e.what(), 1);
  }

  int shown = -1;
  TExportControl control;
  control.Progress = [&shown](double fraction, const std::string& stage) {
    const int percent = int(fraction * 100);
    if (percent == shown) return;
    shown = percent;
    std::fprintf(stderr, "\r%3d%% %-10s", percent, stage.c_str());
    if (percent == 100) std::fputc('\n', stderr);
  };
  try {
    const TExportReport report = RunExport(JobFromEvent(event), options, control);
    for (const std::string& problem : report.Problems)
      std::fprintf(stderr, "chronolux-export: %s\n", problem.c_str());
    for (const std::string& written : report.Written) std::printf("%s\n", written.c_str());
  } catch (const std::exception& e) {
    std::fputc('\n', stderr);
    return Fail(e.what(), 1);
  }
  return 0;
}
