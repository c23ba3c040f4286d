// Reading the capture times of a folder of 2,000 camera photos, as "Open
// sound..." does when the user answers Yes: the folder listed, each photo's
// EXIF date/time read with the one reader of the run. The photos are made
// at start in a temporary folder: the eight makers' EXIF structures with
// maker notes (both byte orders, some with IPTC), tables, a frame header and
// 32 KiB of scan data each, written in shuffled order.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>

#include "CameraPhotos.h"
#include "Dialogs.h"
#include "EventFile.h"
#include "Form1.h"
#include "ImgData.h"
#include "MediaPlayer.h"
#include "PhotoFacts.h"
#include "PhotoFolder.h"
#include "VirtualClockOutput.h"
#include "YesDialogs.h"

namespace {

constexpr int PhotoCount = 2000;

void WritePhotos(const exiftest::TempDir& d) {
  using namespace exiftest;
  {
    std::string scan(32 * 1024, '\0');
    for (std::size_t i = 0; i < scan.size(); ++i) scan[i] = char((i * 2654435761u) >> 24 & 0x7F);
    const std::string quantisation(65, '\x10');
    const std::string frame("\x08\x0B\xD0\x0F\xA0\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 15);
    std::vector<int> order(PhotoCount);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (const int i : order) {
      const TMaker& maker = Makers[std::size_t(i) % std::size(Makers)];
      char shot[32];
      std::snprintf(shot, sizeof shot, "2011:04:25 %02d:%02d:%02d", 8 + i / 3600, i / 60 % 60,
                    i % 60);
      JpegBuilder jpeg;
      jpeg.App1Exif(PhotoTiff(maker, i % 2 == 1, shot));
      if (i % 5 == 0) jpeg.App13(IptcPayload()).Com("a comment");
      jpeg.Segment(0xDB, quantisation).Segment(0xC0, frame);
      jpeg.Segment(0xDA, std::string("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
      jpeg.Bytes(scan).Bytes("\xFF\xD9");
      char name[32];
      std::snprintf(name, sizeof name, i % 3 ? "DSC_%04d.JPG" : "dsc_%04d.jpg", i);
      d.Write(name, jpeg.Result());
    }
  }
}

const exiftest::TempDir& Folder() {
  static const exiftest::TempDir dir;
  static const bool written = (WritePhotos(dir), true);
  (void)written;
  return dir;
}

// The loading core: list the folder, read each photo's time.
void BM_ReadTimesOfFolder(benchmark::State& state) {
  const std::string folder = Folder().Path.string();
  TimgData reader(255);
  std::size_t dated = 0;
  for (auto _ : state) {
    const std::vector<std::string> paths = ListFolderPhotos(folder);
    dated = 0;
    for (const std::string& path : paths) dated += ReadShotTime(reader, path) > 0;
    benchmark::DoNotOptimize(dated);
  }
  if (dated != PhotoCount) state.SkipWithError("not every photo gave its time");
  state.SetItemsProcessed(state.iterations() * PhotoCount);
  state.counters["photos"] = double(dated);
}
BENCHMARK(BM_ReadTimesOfFolder)->Unit(benchmark::kMillisecond)->MinTime(2);

// The whole action in the window: the times read and the list rebuilt.
void BM_OpenSoundWithItsFolder(benchmark::State& state) {
  const std::string folder = Folder().Path.string();
  // A second of silence, 8 kHz mono PCM.
  std::string wav = "RIFF";
  const auto le32 = [](std::uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  wav += le32(36 + 16000) + "WAVEfmt " + le32(16) + std::string("\x01\x00\x01\x00", 4) +
         le32(8000) + le32(16000) + std::string("\x02\x00\x10\x00", 4) + "data" + le32(16000) +
         std::string(16000, '\0');
  auto dialogs = std::make_unique<TYesDialogs>();
  const QString recording = QString::fromStdString(Folder().Write("take.wav", wav));
  dialogs->Recording = recording;
  TForm1 form(std::make_unique<MediaPlayer>(std::make_unique<VirtualClockOutput>()),
              std::move(dialogs));
  const QString event = EventPathBeside(recording);
  for (auto _ : state) {
    // The event saved by the previous round would be restored instead of
    // the folder being read.
    state.PauseTiming();
    QFile::remove(event);
    state.ResumeTiming();
    form.Button1Click();
    benchmark::DoNotOptimize(form.Session().Sync().Photos.data());
  }
  if (form.Session().Sync().Photos.size() != PhotoCount ||
      form.ValueListEditor1->RowCount() != PhotoCount)
    state.SkipWithError("the folder was not loaded whole");
  state.SetItemsProcessed(state.iterations() * PhotoCount);
}
BENCHMARK(BM_OpenSoundWithItsFolder)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
