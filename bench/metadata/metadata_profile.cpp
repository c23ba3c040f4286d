// A fixed amount of reading for instruction-count profiles (callgrind).
//   metadata_profile MODE PASSES [FILE...]  loads every generated photo (or every file given)
//       PASSES times with ReadMode MODE inside ProfileLoop, so that a profile can collect only
//       that function;
//   metadata_profile --dump [FILE...]  prints everything the reader kept of each file (of 20
//       generated photos when none is given), in both listing details and with both decimal
//       separators, to compare the output of two builds byte for byte;
//   metadata_profile --time [PASSES]  splits the CPU time per file into user and system time.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchPhotos.h"
#include "ImgData.h"
#include "Rendering.h"

namespace {

// Not inlined, so that `--toggle-collect=*ProfileLoop*` finds it.
[[gnu::noinline]] std::size_t ProfileLoop(TimgData& data, int mode, int passes,
                                          const std::vector<std::string>& paths) {
  std::size_t found = 0;
  for (int pass = 0; pass < passes; ++pass)
    for (const std::string& path : paths) {
      data.ReadMode = mode;
      data.LoadMetadata(path);
      if (data.AnyMetadataFound() && data.ExifFound()) found += data.ExifInfo->DateTimeText.size();
    }
  return found;
}

double Seconds(const timeval& t) {
  return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// User and system CPU time per file of a loop, from getrusage: shows how much
// of a read is the reader and how much the kernel's open, read and close.
template <typename F>
void TimeSplit(const char* what, int passes, F&& loop) {
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  loop();
  ::getrusage(RUSAGE_SELF, &after);
  const double files = double(passes) * double(benchphotos::Set().Paths.size());
  const double user = Seconds(after.ru_utime) - Seconds(before.ru_utime);
  const double system = Seconds(after.ru_stime) - Seconds(before.ru_stime);
  std::printf("%-10s user %6.2f us  system %6.2f us  per file\n", what, user / files * 1e6,
              system / files * 1e6);
}

void Dump(TimgData& data, const std::string& path) {
  const bool ok = data.LoadMetadata(path);
  std::printf("%d|%s|%d|%d|%d\n", ok, data.StatusText.c_str(), data.SlotsUsed,
              data.AnyMetadataFound(), data.ExifFound());
  if (!data.ExifInfo) return;
  const TImageInfo& x = *data.ExifInfo;
  std::printf("%s|%s|%s|%s|%d|%d|%d|%zu\n", x.VersionText.c_str(), x.CameraMake.c_str(),
              x.CameraModel.c_str(), x.DateTimeText.c_str(), x.PixelWidth, x.PixelHeight,
              x.MakerNoteOffset, x.MakerNoteBytes.size());
  std::printf("%s\n--\n%s\n--\n", x.Listing.c_str(), x.MakerNoteListing.c_str());
  std::printf("%d %d\n", x.EntryCount, x.EntryCapacity);
  for (int i = 0; i < x.EntryCount; ++i) {
    const TTagEntry& e = x.EntryList[std::size_t(i)];
    std::printf("%d|%u|%u|%04X|%s|%s|%s|%s|%d|%d|%s|%d|%d\n", e.Kind, e.ValueType, e.RecordNumber,
                e.Tag, e.Name.c_str(), e.Description.c_str(), e.DecodeList.c_str(),
                e.DisplayText.c_str(), int(e.RawValue.size()), e.RawOffset, e.FormatText.c_str(),
                e.Size, e.Renderer != nullptr);
  }
  // Slots past the kept entries are as a new entry is; only a fault shows.
  for (std::size_t i = std::size_t(x.EntryCount); i < x.EntryList.size(); ++i) {
    const TTagEntry& e = x.EntryList[i];
    if (e.Kind || e.ValueType || e.RecordNumber || e.Tag || !e.Name.empty() ||
        !e.Description.empty() || !e.DecodeList.empty() || !e.DisplayText.empty() ||
        !e.RawValue.empty() || e.RawOffset || !e.FormatText.empty() || e.Size || e.Renderer)
      std::printf("slot %zu of %zu is not blank\n", i, x.EntryList.size());
  }
  if (x.EntryList.size() != std::size_t(x.EntryCapacity)) std::printf("EntryList size differs\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--dump") {
    TimgData data(255);
    for (const char* separator : {".", ","}) {
      data.Context.DecimalSeparator = separator;
      for (int detail : {0, 1}) {
        data.Context.ListingDetail = detail;
        if (argc > 2) {
          for (int i = 2; i < argc; ++i) Dump(data, argv[i]);
        } else {
          for (int i = 0; i < 20; ++i) Dump(data, benchphotos::Set().Paths[std::size_t(i)]);
        }
      }
    }
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "--time") {
    const int passes = argc > 2 ? std::atoi(argv[2]) : 100;
    const auto& paths = benchphotos::Set().Paths;
    TimgData data(255);
    for (int mode : {255, 0})
      TimeSplit(mode == 255 ? "load 255" : "walk only", passes,
                [&] { ProfileLoop(data, mode, passes, paths); });
    TimeSplit("floor", passes, [&] {
      char buffer[4096];
      for (int pass = 0; pass < passes; ++pass)
        for (const std::string& path : paths) {
          const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
          if (::read(fd, buffer, sizeof buffer) < 0) std::abort();
          ::close(fd);
        }
    });
    return 0;
  }
  const int mode = argc > 1 ? std::atoi(argv[1]) : 255;
  const int passes = argc > 2 ? std::atoi(argv[2]) : 1;
  // The generated photos, or the files given after the passes.
  const std::vector<std::string> paths =
      argc > 3 ? std::vector<std::string>(argv + 3, argv + argc) : benchphotos::Set().Paths;
  TimgData data(mode);
  for (const std::string& path : paths) data.LoadMetadata(path);  // warm, not profiled
  std::printf("%zu\n", ProfileLoop(data, mode, passes, paths));
  return 0;
}
