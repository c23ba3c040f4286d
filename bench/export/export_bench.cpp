// The export of a one-hour event with 500 photos into a 1080p video, and its
// parts: the photos' decode alone, and the sound encoded as AAC (a WAV
// recording) instead of copied (an MP3 recording). The photos are 24 MP
// camera-sized JPEGs; the recordings are made once with ffmpeg and kept in
// the temporary folder between runs.
#include <benchmark/benchmark.h>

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

namespace {

constexpr int PhotoCount = 500;
constexpr int DistinctPhotos = 20;  // each file stands for 25 photos: disk stays small
constexpr std::int64_t HourMs = 3600 * 1000;

// "P<n>.JPG": appended piece by piece, which GCC 12 does not misread as an
// overlapping copy.
std::string PhotoName(int n) {
  std::string name(1, 'P');
  name += std::to_string(n);
  name += ".JPG";
  return name;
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
      std::ofstream(path, std::ios::binary).write(jpeg.constData(), jpeg.size());
    }
    auto make = [&dir](const char* name, const char* codec) {
      const std::filesystem::path path = dir / name;
      if (std::filesystem::exists(path)) return;
      const std::string command =
          "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
          "'sine=frequency=220:duration=3600:sample_rate=44100' " +
          std::string(codec) + " '" + path.string() + ".part' && mv '" + path.string() +
          ".part' '" + path.string() + "'";
      if (std::system(command.c_str()) != 0) std::abort();
    };
    make("hour.mp3", "-f mp3 -c:a libmp3lame -b:a 128k");
    make("hour.wav", "-f wav -c:a pcm_s16le");
    return dir;
  }();
  return folder;
}

TExportJob HourJob(const char* recording) {
  TExportJob job;
  job.Recording = (Folder() / recording).string();
  for (int i = 0; i < PhotoCount; ++i) {
    TExportPhoto photo;
    photo.Path = (Folder() / PhotoName(i % DistinctPhotos)).string();
    photo.PositionMs = HourMs * i / PhotoCount;
    job.Photos.push_back(photo);
  }
  return job;
}

void ExportHour(benchmark::State& state, const char* recording) {
  const TExportJob job = HourJob(recording);
  TExportOptions options;
  options.VideoPath = (Folder() / "out.mp4").string();
  options.VideoHeight = 1080;
  options.LabelsPath = (Folder() / "out.txt").string();
  options.VttPath = (Folder() / "out.vtt").string();
  options.CsvPath = (Folder() / "out.csv").string();
  for (auto _ : state) {
    const TExportReport report = RunExport(job, options);
    if (!report.Problems.empty()) state.SkipWithError(report.Problems.front().c_str());
  }
  state.counters["MB"] = double(std::filesystem::file_size(options.VideoPath)) / 1e6;
}

// The sound copied: the pictures' decode and the H.264 encode are the work.
void BM_ExportHour1080CopiedSound(benchmark::State& state) {
  ExportHour(state, "hour.mp3");
}
BENCHMARK(BM_ExportHour1080CopiedSound)->Unit(benchmark::kSecond)->Iterations(1);

// The sound encoded as AAC as well.
void BM_ExportHour1080EncodedSound(benchmark::State& state) {
  ExportHour(state, "hour.wav");
}
BENCHMARK(BM_ExportHour1080EncodedSound)->Unit(benchmark::kSecond)->Iterations(1);

// The 500 pictures read, decoded at a reduced scale and turned upright: the
// share of the decode in the export.
void BM_DecodeHourPhotos(benchmark::State& state) {
  std::vector<std::string> files;
  for (int i = 0; i < DistinctPhotos; ++i) {
    std::ifstream in(Folder() / PhotoName(i), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files.push_back(std::move(bytes).str());
  }
  TPhotoDecoder decoder;
  for (auto _ : state)
    for (int i = 0; i < PhotoCount; ++i) {
      const std::string& file = files[i % DistinctPhotos];
      benchmark::DoNotOptimize(decoder.DecodeForFrame(
          QByteArray::fromRawData(file.data(), qsizetype(file.size())), 1, QSize(1920, 1080)));
    }
}
BENCHMARK(BM_DecodeHourPhotos)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
