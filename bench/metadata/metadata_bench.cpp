// Cost of reading one photo's capture time (ReadCaptureTime, the time-only
// read) and of a full read (LoadMetadata with ReadMode 255), against the floor of opening the same file, reading
// its first 4 KiB and closing it. The photos are generated at start, each
// with an EXIF, a GPS and an interoperability directory, a maker note and a
// thumbnail, laid out as cameras write them; run twice over the set before
// measuring so that the page cache is warm.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BenchPhotos.h"
#include "ImgData.h"

using benchphotos::Set;

namespace {

void BM_LoadMetadataAndTime(benchmark::State& state) {
  const auto& paths = Set().Paths;
  TimgData data(255);
  std::size_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const std::string& time = data.ReadCaptureTime(paths[i]);
    benchmark::DoNotOptimize(time.data());
    found += time.size() == 19;
    i = (i + 1) % paths.size();
  }
  if (found != static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("a photo lost its date/time");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadMetadataAndTime);

// The same files read in full (LoadMetadata with ReadMode 255): every entry
// rendered and kept, the maker note decoded.
void BM_LoadMetadataFull(benchmark::State& state) {
  const auto& paths = Set().Paths;
  TimgData data(255);
  std::size_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    data.ReadMode = 255;
    data.LoadMetadata(paths[i]);
    const std::string& time = data.CaptureTime();
    benchmark::DoNotOptimize(time.data());
    found += time.size() == 19;
    i = (i + 1) % paths.size();
  }
  if (found != static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("a photo lost its date/time");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadMetadataFull);

// The same files with ReadMode 0: the scan and the walk without looking
// tags up, rendering or keeping entries; shows what those cost.
void BM_LoadMetadataWalkOnly(benchmark::State& state) {
  const auto& paths = Set().Paths;
  TimgData data(0);
  std::size_t i = 0;
  for (auto _ : state) {
    data.ReadMode = 0;
    benchmark::DoNotOptimize(data.LoadMetadata(paths[i]));
    i = (i + 1) % paths.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadMetadataWalkOnly);

void BM_OpenRead4KiBClose(benchmark::State& state) {
  const auto& paths = Set().Paths;
  char buffer[4096];
  std::size_t i = 0;
  for (auto _ : state) {
    const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
    ::close(fd);
    i = (i + 1) % paths.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenRead4KiBClose);

}  // namespace

BENCHMARK_MAIN();
