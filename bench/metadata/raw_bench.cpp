// Capture time of camera raw files (ReadCaptureTime, the time-only read)
// against the floor of opening the same file, reading its first 4 KiB and
// closing it. Each file carries 24 MB of raw data after (or, in a CRW,
// inside) its metadata, as a 24-megapixel camera writes it, so that a read
// of more than the metadata shows. One file of each structure: a TIFF raw
// (CR2/NEF/ARW/DNG), a CR3, a CRW, a RAF and an MRW.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "ImgData.h"
#include "RawBuilder.h"

namespace {

constexpr std::size_t RawDataBytes = std::size_t(24) << 20;

struct TRawSet {
  std::filesystem::path Dir;
  std::vector<std::string> Paths;  // in the order of Kinds
};

const char* const Kinds[] = {"nef", "cr3", "crw", "raf", "mrw"};

const TRawSet& Set() {
  static const TRawSet set = [] {
    using namespace rawtest;
    TRawSet s;
    s.Dir = std::filesystem::temp_directory_path() / "chronolux-raw-bench";
    std::filesystem::create_directories(s.Dir);
    const std::string data(RawDataBytes, '\x5A');
    const std::string tiff = RawTiff({}, 0).Build();
    const std::string jpeg = exiftest::JpegBuilder().App1Exif(tiff).Sos().Result();
    const std::string frame("\xFF\xD8\xFF\xC0\0\x0B\x08\x04\x38\x06\x54\x01\x01\x11\0", 15);
    const std::string files[] = {
        RawFile() + data,
        Cr3File(Cr3Blocks() + Cr3MakerNote()) + heiftest::Box("free", data),
        CrwFile(1078060455, 3600, 0x80000000u, frame + data, 90),
        RafFile(jpeg) + data,
        MrwFile(tiff) + data,
    };
    for (std::size_t i = 0; i < std::size(Kinds); ++i) {
      const std::string path = (s.Dir / (std::string("shot.") + Kinds[i])).string();
      std::ofstream(path, std::ios::binary) << files[i];
      s.Paths.push_back(path);
    }
    return s;
  }();
  return set;
}

void BM_RawCaptureTime(benchmark::State& state) {
  const std::string& path = Set().Paths[std::size_t(state.range(0))];
  state.SetLabel(Kinds[state.range(0)]);
  TimgData data(255);
  std::size_t found = 0;
  for (auto _ : state) {
    const std::string& time = data.ReadCaptureTime(path);
    benchmark::DoNotOptimize(time.data());
    found += time.size() == 19;
  }
  if (found != static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("a raw file lost its date/time");
}
BENCHMARK(BM_RawCaptureTime)->DenseRange(0, int(std::size(Kinds)) - 1);

void BM_RawOpenRead4KiBClose(benchmark::State& state) {
  const std::string& path = Set().Paths[std::size_t(state.range(0))];
  state.SetLabel(Kinds[state.range(0)]);
  char buffer[4096];
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
    ::close(fd);
  }
}
BENCHMARK(BM_RawOpenRead4KiBClose)->DenseRange(0, int(std::size(Kinds)) - 1);

}  // namespace

BENCHMARK_MAIN();
