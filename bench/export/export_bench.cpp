// The export of an event into a 1080p video against the command an expert
// would type for the same photos and sound (ffmpeg's concat demuxer, libx264
// veryfast, variable frame rate), and the export's floors: the photos'
// decode on one thread and the sound's AAC encode alone. The event has
// CHRONOLUX_EXPORT_MINUTES minutes (12 unless set; 60 for the full hour)
// and a photo every 7.2 s, as an hour with 500; the photos are 24 MP
// camera-sized JPEGs without previews. Its files are made once and kept in
// the temporary folder between runs. scripts/bench-export.sh runs it on all
// cores and on two, and works out the ratios.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Export.h"
#include "JpegEncoder.h"
#include "PhotoDecoder.h"
#include "VideoExport.h"
#include "WebSound.h"

namespace {

constexpr int DistinctPhotos = 20;  // each file stands for several photos: disk stays small
constexpr std::int64_t PhotoEveryMs = 7200;

int Minutes() {
  const char* set = std::getenv("CHRONOLUX_EXPORT_MINUTES");
  const int minutes = set ? std::atoi(set) : 12;
  return minutes > 0 ? minutes : 12;
}
std::int64_t EventMs() {
  return std::int64_t(Minutes()) * 60 * 1000;
}
int PhotoCount() {
  return int(EventMs() / PhotoEveryMs);
}

// "P<n>.JPG": appended piece by piece, which GCC 12 does not misread as an
// overlapping copy.
std::string PhotoName(int n) {
  std::string name(1, 'P');
  name += std::to_string(n);
  name += ".JPG";
  return name;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::abort();
}

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "chronolux-export-bench";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < DistinctPhotos; ++i) {
      const std::filesystem::path path = dir / PhotoName(i);
      if (std::filesystem::exists(path)) continue;
      // A 6000x4000 picture with detail everywhere, as a camera's.
      QImage image(6000, 4000, QImage::Format_RGB888);
      for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
          row[3 * x] = uchar((x * 7 + i * 31) ^ y);
          row[3 * x + 1] = uchar((y * 3 + x / 5) + i * 17);
          row[3 * x + 2] = uchar((x + y) / 9 + (x * y >> 10));
        }
      }
      const QByteArray jpeg = CompressJpeg(image, 90);
      const std::filesystem::path part = path.string() + ".part" + std::to_string(getpid());
      std::ofstream(part, std::ios::binary).write(jpeg.constData(), jpeg.size());
      std::filesystem::rename(part, path);
    }
    return dir;
  }();
  return folder;
}

// The event's recording, as a WAV (its sound encoded) or an MP3 (copied).
std::string Recording(const char* kind) {
  const std::string name = "sound-" + std::to_string(Minutes()) + "min." + kind;
  const std::filesystem::path path = Folder() / name;
  if (!std::filesystem::exists(path)) {
    const std::string codec =
        std::string(kind) == "mp3" ? "-f mp3 -c:a libmp3lame -b:a 128k" : "-f wav -c:a pcm_s16le";
    const std::string part = path.string() + ".part" + std::to_string(getpid());
    Run("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=220:duration=" +
        std::to_string(Minutes() * 60) + ":sample_rate=44100' " + codec + " '" + part +
        "' && mv '" + part + "' '" + path.string() + "'");
  }
  return path.string();
}

std::string Output(const std::string& name) {
  return (Folder() / (std::to_string(getpid()) + "-" + name)).string();
}

TExportJob Job(const char* kind) {
  TExportJob job;
  job.Recording = Recording(kind);
  for (int i = 0; i < PhotoCount(); ++i) {
    TExportPhoto photo;
    photo.Path = (Folder() / PhotoName(i % DistinctPhotos)).string();
    photo.PositionMs = i * PhotoEveryMs;
    job.Photos.push_back(photo);
  }
  return job;
}

void Ours(benchmark::State& state, const char* kind) {
  const TExportJob job = Job(kind);
  TExportOptions options;
  options.VideoPath = Output("ours.mp4");
  options.VideoHeight = 1080;
  for (auto _ : state) {
    const TExportReport report = RunExport(job, options);
    if (!report.Problems.empty()) state.SkipWithError(report.Problems.front().c_str());
  }
  state.counters["MB"] = double(std::filesystem::file_size(options.VideoPath)) / 1e6;
  state.counters["photos"] = PhotoCount();
  std::filesystem::remove(options.VideoPath);
}

// The expert's command: each photo for its time through the concat
// demuxer, fitted with Lanczos and padded to 1080p, x264 veryfast at the
// export's quality (the still-image tune, the same CRF), the frame rate
// variable, the sound encoded as AAC or copied.
void Ffmpeg(benchmark::State& state, const char* kind) {
  const TExportJob job = Job(kind);
  const std::string list = Output("concat.txt");
  {
    std::ofstream out(list);
    for (std::size_t i = 0; i < job.Photos.size(); ++i) {
      const std::int64_t end = i + 1 < job.Photos.size() ? job.Photos[i + 1].PositionMs : EventMs();
      out << "file '" << job.Photos[i].Path << "'\nduration "
          << double(end - job.Photos[i].PositionMs) / 1000 << "\n";
    }
    // The demuxer takes the last duration only with the file once more.
    out << "file '" << job.Photos.back().Path << "'\n";
  }
  const std::string video = Output("ffmpeg.mp4");
  const std::string sound = std::string(kind) == "mp3" ? "-c:a copy" : "-c:a aac -b:a 96k";
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i '" + list +
                              "' -i '" + job.Recording +
                              "' -map 0:v -map 1:a -vf "
                              "'scale=1920:1080:force_original_aspect_ratio=decrease:flags=lanczos,"
                              "pad=1920:1080:(ow-iw)/2:(oh-ih)/2,format=yuv420p' "
                              "-c:v libx264 -preset veryfast -tune stillimage -crf " +
                              std::to_string(VideoStillCrf) + " -fps_mode vfr " + sound +
                              " -shortest '" + video + "'";
  for (auto _ : state) Run(command);
  state.counters["MB"] = double(std::filesystem::file_size(video)) / 1e6;
  std::filesystem::remove(video);
  std::filesystem::remove(list);
}

void BM_OursEncodedSound(benchmark::State& state) {
  Ours(state, "wav");
}
void BM_FfmpegEncodedSound(benchmark::State& state) {
  Ffmpeg(state, "wav");
}
void BM_OursCopiedSound(benchmark::State& state) {
  Ours(state, "mp3");
}
void BM_FfmpegCopiedSound(benchmark::State& state) {
  Ffmpeg(state, "mp3");
}
BENCHMARK(BM_OursEncodedSound)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FfmpegEncodedSound)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OursCopiedSound)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FfmpegCopiedSound)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Floor: the photos read, decoded at the scale that fills the frame and
// turned upright, one after another on one thread.
void BM_DecodePhotosOneThread(benchmark::State& state) {
  std::vector<QByteArray> files;
  for (int i = 0; i < DistinctPhotos; ++i) {
    std::ifstream in(Folder() / PhotoName(i), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files.push_back(QByteArray::fromStdString(std::move(bytes).str()));
  }
  TPhotoDecoder decoder;
  for (auto _ : state)
    for (int i = 0; i < PhotoCount(); ++i)
      benchmark::DoNotOptimize(
          decoder.DecodeForFrame(files[std::size_t(i % DistinctPhotos)], 1, QSize(1920, 1080)));
}
BENCHMARK(BM_DecodePhotosOneThread)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Floor: the recording's sound alone, decoded and encoded as AAC.
void BM_EncodeSound(benchmark::State& state) {
  const std::string recording = Recording("wav");
  const std::string path = Output("sound.m4a");
  for (auto _ : state) {
    TProgress progress;
    WriteWebSound(recording, WebSoundOf(recording), path, progress, 0, 1);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_EncodeSound)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
