// chronolux-export: writes an event's video, marks and corrected photo
// copies, as "Export..." in the window does.
//
//   chronolux-export EVENT.chronolux [OUTPUTS]
//   chronolux-export --recording FILE [--recording ...] --sync PHOTO=SECONDS PHOTO... [OUTPUTS]
//   chronolux-export --recording FILE [--recording ...] --auto-sync PHOTO... [OUTPUTS]
//
// Progress goes to standard error; the exit status is 0 on success, 1 when
// the export failed (nothing is then left behind), 2 for a wrong command line,
// 128 + the signal's number when SIGINT, SIGTERM or SIGHUP stopped it (what it
// had begun is removed first).

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "EventFile.h"
#include "EventSync.h"
#include "Export.h"
#include "ExportJobFromEvent.h"
#include "FileReader.h"
#include "ImgData.h"
#include "JoinedSound.h"
#include "OutputCheck.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"
#include "Progress.h"
#include "RawPairs.h"
#include "RecordingTimeline.h"
#include "ShutterSync.h"

namespace {

constexpr char Usage[] =
    "Usage: chronolux-export EVENT.chronolux [OUTPUTS]\n"
    "       chronolux-export --recording FILE --sync PHOTO=SECONDS [--sync ...] PHOTO... "
    "[OUTPUTS]\n"
    "       chronolux-export --recording FILE --auto-sync PHOTO... [OUTPUTS]\n"
    "Outputs (at least one):\n"
    "  --video OUT.mp4   the recording with each photo at its moment, a chapter per photo\n"
    "  --size 1080|720   the video's frame: 1920x1080 (default) or 1280x720\n"
    "  --labels OUT.txt  an Audacity label track\n"
    "  --vtt OUT.vtt     WebVTT chapters\n"
    "  --csv OUT.csv     photo, camera, capture time, mapped time, position in ms\n"
    "                    (and the raw file of a RAW+JPEG shot)\n"
    "  --photos DIR      copies of the photos with their dates corrected\n"
    "  --sub-seconds     the copies' SubSecTimeOriginal too, where they have one\n"
    "  --web DIR         the event as a web page: index.html, its sound and photos\n"
    "  --xmp             each photo's corrected time in its XMP sidecar (an existing\n"
    "                    one of either name is updated; the photo is not touched)\n"
    "  --xmp-names darktable|lightroom\n"
    "                    new sidecars as NAME.EXT.xmp (darktable, digiKam; default)\n"
    "                    or NAME.xmp (Lightroom)\n"
    "--sync ties PHOTO to that second of the recording and sets the offset of its\n"
    "camera (make, model and serial number); give it once per camera. Cameras not\n"
    "synchronised go the same as the first one. --auto-sync finds each camera's\n"
    "offset (and its drift, over ten minutes of photos) from the shutter sounds in\n"
    "the recording, and places each photo heard on its own at its shutter.\n"
    "--recording may be given several times: the recordings are placed one after\n"
    "another in that order (by their own start times where they carry one, the\n"
    "parts of a split take joined), and SECONDS count on that joined time.\n";

// Set by the signals that stop the tool: the export sees a cancel and
// removes what it began. Lock-free atomics are safe in a signal handler.
std::atomic<bool> Stop = false;
volatile std::sig_atomic_t StopSignal = 0;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  StopSignal = signal;
  Stop.store(true);
}

// A second signal of the kind ends the tool at once.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// One line of progress, written over the one before.
void ShowProgress(int percent, const std::string& stage) {
  std::fprintf(stderr, "\r%3d%% %-10s", percent, stage.c_str());
}

// Stopped by a signal: reported as the shell does, 128 + its number.
struct TStopped {};

void ThrowIfStopped() {
  if (Stop.load()) throw TStopped{};
}

// A command line that cannot be carried out as it stands.
struct TUsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The row of `path` among the photos; -1 when it is not there.
int RowOf(const TSyncState& sync, const std::string& path) {
  for (std::size_t i = 0; i < sync.Photos.size(); ++i)
    // A raw file joined to its JPEG is that photo.
    if (sync.Photos[i].FileName == path || sync.Photos[i].RawFile == path) return int(i);
  return -1;
}

std::string NameOf(const TSyncState& sync, std::size_t camera) {
  return sync.Cameras.Cameras[camera].Name;
}

// Each --sync in turn, as "NOW selected same time" in the window does.
void SynchroniseByHand(TSyncState& sync,
                       const std::vector<std::pair<std::string, double>>& points) {
  std::vector<bool> done(sync.Cameras.Cameras.size(), false);
  for (const auto& [photo, seconds] : points) {
    const int row = RowOf(sync, photo);
    if (sync.Photos[std::size_t(row)].ShotTime == 0)
      throw std::runtime_error("the photo " + photo + " has no capture time to synchronise with");
    const std::size_t camera = std::size_t(sync.CameraOf(std::size_t(row)));
    if (done[camera])
      throw TUsageError("--sync is given twice for the camera " + NameOf(sync, camera) +
                        "; give it once per camera");
    done[camera] = true;
    const double ms = std::round(seconds * 1000);
    if (!(std::abs(ms) <= std::numeric_limits<std::int32_t>::max()))
      throw TUsageError("the seconds of --sync " + photo + " are out of range");
    sync.Synchronise(std::size_t(row), std::int32_t(ms));
  }
}

// A message about the recording that names it.
std::string AboutRecording(const std::string& recording, const std::string& message) {
  if (message.find(recording) != std::string::npos) return message;
  return recording + ": " + message;
}

// Each camera's offset from the shutter sounds; the cameras without a clear
// result go the same as the first clear one. Throws when none is clear.
void SynchroniseByShutterSounds(TSyncState& sync, const std::string& recording) {
  sync.GroupCameras();
  const std::vector<TShutterCamera> cameras = ShutterCamerasOf(sync);
  TProgress progress(ShowProgress, &Stop);
  TShutterFindings found;
  try {
    found = FindShutterOffsets(cameras, recording, progress);
  } catch (const std::exception& e) {
    // The decoder's reason alone does not say which file it was.
    throw std::runtime_error(AboutRecording(recording, e.what()));
  }
  std::fputc('\n', stderr);
  ThrowIfStopped();

  std::vector<std::string> unclear;
  for (std::size_t i = 0; i < cameras.size() && i < found.Matches.size(); ++i) {
    const TShutterCamera& camera = cameras[i];
    const TShutterMatch& match = found.Matches[i];
    std::fprintf(stderr, "%s: %d of %zu photos match shutter sounds, spread %ld ms, margin %d",
                 camera.Name.c_str(), match.Matched, camera.Rows.size(),
                 std::lround(match.SpreadMs), match.Margin());
    if (match.Verdict != TMatchVerdict::Clear) {
      std::fputs(
          match.Verdict == TMatchVerdict::Suggestion ? ": not clear enough\n" : ": no match\n",
          stderr);
      // Evenly spaced photos fit one interval off nearly as well: the
      // offsets to choose from, each as the --sync that applies it.
      if (match.Candidates.size() > 1) {
        std::fputs(
            "  offsets that fit about as well (recording position = camera time + offset):\n",
            stderr);
        for (std::size_t k = 0; k < match.Candidates.size(); ++k) {
          const TShutterCandidate& candidate = match.Candidates[k];
          std::fprintf(stderr, "    %+.3f s: %d photos match, %d of %zu within the recording",
                       candidate.OffsetMs / 1000, candidate.Matched, candidate.Inside,
                       camera.Rows.size());
          const std::optional<std::size_t> first =
              PhotoInRecording(camera, PickedCandidate(match, k), found.RecordingMs);
          if (first)
            std::fprintf(stderr, "; --sync %s=%.3f", camera.Files[*first].c_str(),
                         (double(camera.Times.TimesMs[*first]) + candidate.OffsetMs) / 1000);
          std::fputc('\n', stderr);
        }
        if (match.MoreCandidates) std::fputs("    and more that fit as well\n", stderr);
      }
      unclear.push_back(camera.Name);
      continue;
    }
    // The matched onsets lie in the recording, and so do the photos at them;
    // the pair needs one of them that 32 bits place.
    const std::optional<std::size_t> photo =
        PhotoInRecording(camera, match, double(std::numeric_limits<std::int32_t>::max()));
    if (!photo) {
      std::fputs(": no photo falls within the recording\n", stderr);
      unclear.push_back(camera.Name);
      continue;
    }
    const TShutterPlacement& placement = found.Placements.at(i);
    std::fprintf(stderr, ": synchronised, %zu at their own shutters", placement.AtShutter.size());
    if (placement.RateFitted) std::fprintf(stderr, ", drifting %.1f ppm", placement.RatePpm());
    if (match.DecidedBy != 0) {
      // Which of what else was known told offsets that fit about as well apart.
      std::string by;
      for (const auto& [bit, text] : {std::pair{TieByClock, "the recording's clock"},
                                      std::pair{TieByEnds, "the recording's ends"},
                                      std::pair{TieByStrength, "the clicks' strength"}})
        if (match.DecidedBy & bit) by += (by.empty() ? "" : " and ") + std::string(text);
      std::fprintf(stderr, " (told apart from offsets that fit about as well by %s)", by.c_str());
    }
    std::fputc('\n', stderr);
    ApplyShutterPlacement(sync, camera, match, placement, *photo);
  }
  const int leader = sync.Cameras.Leader();
  const bool offered = std::any_of(found.Matches.begin(), found.Matches.end(),
                                   [](const TShutterMatch& m) { return m.Candidates.size() > 1; });
  if (leader < 0 && offered)
    throw std::runtime_error(
        "no camera's offset is clear: several fit about as well (listed above) and nothing "
        "tells them apart; nothing was exported (pick one and give it as --sync PHOTO=SECONDS)");
  if (leader < 0)
    throw std::runtime_error(
        "no camera's photos match the shutter sounds of the recording clearly; nothing was "
        "exported (synchronise with --sync PHOTO=SECONDS instead)");
  for (const std::string& name : unclear)
    std::fprintf(stderr, "chronolux-export: %s goes the same as %s\n", name.c_str(),
                 NameOf(sync, std::size_t(leader)).c_str());
}

int Fail(const std::string& message, int status) {
  std::fprintf(stderr, "chronolux-export: %s\n", message.c_str());
  return status;
}

// Refuses a recording, photo or event that is not a regular file before
// anything opens it: a FIFO would block the tool for good.
void RefuseIfNotRegular(const std::string& path) {
  const std::string text = NotRegularFileText(path);
  if (!text.empty()) throw TExportError(text + ".");
}

}  // namespace

int main(int argc, char** argv) {
  CatchStopSignals();
  QCoreApplication app(argc, argv);
  TExportOptions options;
  std::string eventPath;
  std::vector<std::string> recordings;
  std::vector<std::pair<std::string, double>> syncPoints;
  bool autoSync = false;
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
      } else if (arg == "--sub-seconds") {
        options.PhotoSubSeconds = true;
      } else if (arg == "--web") {
        options.WebDir = value();
      } else if (arg == "--xmp") {
        options.XmpSidecars = true;
      } else if (arg == "--xmp-names") {
        const std::string names = value();
        if (names != "darktable" && names != "lightroom")
          throw std::invalid_argument("--xmp-names is darktable or lightroom");
        options.SidecarNaming =
            names == "lightroom" ? TSidecarNaming::BaseName : TSidecarNaming::FullName;
      } else if (arg == "--recording") {
        recordings.push_back(value());
      } else if (arg == "--sync") {
        const std::string sync = value();
        const std::size_t equals = sync.rfind('=');
        if (equals == std::string::npos) throw std::invalid_argument("--sync takes PHOTO=SECONDS");
        std::size_t used = 0;
        const double seconds = std::stod(sync.substr(equals + 1), &used);
        if (used != sync.size() - equals - 1) throw std::invalid_argument("bad seconds in --sync");
        syncPoints.emplace_back(sync.substr(0, equals), seconds);
      } else if (arg == "--auto-sync") {
        autoSync = true;
      } else if (arg == "--help" || arg == "-h") {
        std::fputs(Usage, stdout);
        return 0;
      } else if (arg.starts_with("--")) {
        throw std::invalid_argument("unknown option " + arg);
      } else if (recordings.empty() && eventPath.empty() && syncPoints.empty() && !autoSync &&
                 photos.empty() && arg.ends_with(".chronolux")) {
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
      options.CsvPath.empty() && options.PhotosDir.empty() && options.WebDir.empty() &&
      !options.XmpSidecars)
    return Fail(std::string("choose at least one output\n") + Usage, 2);

  TEvent event;
  try {
    if (!eventPath.empty()) {
      if (!recordings.empty() || !syncPoints.empty() || autoSync || !photos.empty())
        return Fail(
            std::string("an event file takes no --recording, --sync, --auto-sync or photos\n") +
                Usage,
            2);
      RefuseIfNotRegular(eventPath);
      event = ReadEventFile(QString::fromStdString(eventPath));
      // Before any work: no output may go over what the export reads.
      CheckOutputs(JobFromEvent(event), options, eventPath);
    } else {
      if (recordings.empty() || (syncPoints.empty() && !autoSync))
        return Fail(std::string("give an event file, or --recording and --sync, or --recording "
                                "and --auto-sync\n") +
                        Usage,
                    2);
      if (!syncPoints.empty() && autoSync)
        return Fail(std::string("give --sync or --auto-sync, not both\n") + Usage, 2);
      // The synchronised photos are among the photos, named or not.
      for (auto point = syncPoints.rbegin(); point != syncPoints.rend(); ++point) {
        bool listed = false;
        for (const std::string& photo : photos) listed = listed || photo == point->first;
        if (!listed) photos.insert(photos.begin(), point->first);
      }
      for (const std::string& recording : recordings) RefuseIfNotRegular(recording);
      // Several recordings on one time; what cannot be placed is named and
      // the rest kept.
      TRecordingTimeline timeline;
      if (recordings.size() > 1) {
        const TOpenedTimeline opened = OpenTimeline(recordings);
        for (const std::string& problem : opened.Problems)
          std::fprintf(stderr, "chronolux-export: %s\n", problem.c_str());
        if (opened.Timeline.Recordings.empty())
          throw std::runtime_error("none of the recordings can be read");
        timeline = opened.Timeline;
      }
      const std::string recording =
          timeline.Recordings.empty() ? recordings.front() : timeline.Recordings[0].Files[0];
      TExportJob named{recording, {}, timeline};
      for (const std::string& photo : photos) {
        RefuseIfNotRegular(photo);
        named.Photos.push_back({});
        named.Photos.back().Path = photo;
      }
      CheckOutputs(named, options);
      TSyncState sync;
      TimgData reader;
      for (const std::string& photo : photos) {
        ThrowIfStopped();
        tpic read(photo);
        ReadPhotoFacts(reader, read);
        sync.Photos.push_back(std::move(read));
      }
      JoinRawPairs(sync.Photos);
      sync.GroupCameras();
      if (autoSync && NeedsJoining(timeline)) {
        // The shutter sounds are sought on the event's time.
        TProgress joining(ShowProgress, &Stop);
        const TJoinedSound joined(timeline, joining, 0, 1);
        std::fputc('\n', stderr);
        SynchroniseByShutterSounds(sync, joined.Path());
      } else if (autoSync) {
        SynchroniseByShutterSounds(sync, recording);
      } else {
        SynchroniseByHand(sync, syncPoints);
      }
      const auto absolute = [](const std::string& path) {
        return QFileInfo(QString::fromStdString(path)).absoluteFilePath();
      };
      event.Recording = absolute(recording);
      for (const TTimelineRecording& placed : timeline.Recordings) {
        event.Recordings.push_back({{}, placed.StartMs});
        for (const std::string& file : placed.Files)
          event.Recordings.back().Files.append(absolute(file));
      }
      PutSyncInEvent(sync, event);
    }
  } catch (const TUsageError& e) {
    return Fail(std::string(e.what()) + '\n' + Usage, 2);
  } catch (const TStopped&) {
    return 128 + int(StopSignal);
  } catch (const std::exception& e) {
    return Fail(e.what(), 1);
  }

  TProgress progress(
      [](int percent, const std::string& stage) {
        ShowProgress(percent, stage);
        if (percent == 100) std::fputc('\n', stderr);
      },
      &Stop);
  try {
    const TExportReport report = RunExport(JobFromEvent(event), options, progress);
    for (const std::string& problem : report.Problems)
      std::fprintf(stderr, "chronolux-export: %s\n", problem.c_str());
    for (const std::string& written : report.Written) std::printf("%s\n", written.c_str());
  } catch (const TExportCancelled&) {
    // Only a signal cancels here; the export has removed what it began.
    std::fputc('\n', stderr);
    return 128 + int(StopSignal);
  } catch (const std::exception& e) {
    std::fputc('\n', stderr);
    return Fail(e.what(), 1);
  }
  return 0;
}
