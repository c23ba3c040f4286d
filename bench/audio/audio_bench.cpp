// Open (with the exact length) and seek latency of the player on one-hour
// recordings, and the memory it holds while playing one through.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "AudioDecoder.h"
#include "MediaPlayer.h"
#include "VirtualClockOutput.h"

namespace {

std::string Path(const char* file) {
  return std::string(CHRONOLUX_BENCH_DATA) + "/" + file;
}

std::unique_ptr<MediaPlayer> OpenPlayer(const char* file, VirtualClockOutput** clock = nullptr) {
  auto output = std::make_unique<VirtualClockOutput>();
  if (clock) *clock = output.get();
  auto player = std::make_unique<MediaPlayer>(std::move(output));
  player->setFileName(QString::fromStdString(Path(file)));
  player->open();
  return player;
}

// Resident memory now, in MB.
double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_OpenWithLength(benchmark::State& state, const char* file) {
  qint32 length = 0;
  for (auto _ : state) {
    auto player = OpenPlayer(file);
    length = player->length();
    benchmark::DoNotOptimize(length);
  }
  state.counters["length_ms"] = length;
}

void BM_Seek(benchmark::State& state, const char* file) {
  auto player = OpenPlayer(file);
  std::mt19937 random(12345);
  std::uniform_int_distribution<qint32> target(0, player->length());
  for (auto _ : state) {
    player->setPosition(target(random));
    benchmark::DoNotOptimize(player->position());
  }
}

// The memory of the seek index the open builds (none for a WAV).
void BM_SeekIndexMemory(benchmark::State& state, const char* file) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    AudioDecoder decoder(Path(file));
    bytes = decoder.indexBytes();
  }
  state.counters["index_kB"] = double(bytes) / 1024.0;
}

// Plays the whole hour through the virtual clock, a second at a time, and
// records how much resident memory playback adds.
void BM_PlayThroughMemory(benchmark::State& state, const char* file) {
  double before = 0;
  double peak = 0;
  for (auto _ : state) {
    VirtualClockOutput* clock = nullptr;
    auto player = OpenPlayer(file, &clock);
    before = ResidentMb();
    peak = before;
    player->play();
    while (player->state() == MediaPlayer::State::Playing) {
      clock->advance(1000);
      peak = std::max(peak, ResidentMb());
    }
  }
  state.counters["rss_before_MB"] = before;
  state.counters["rss_peak_MB"] = peak;
  state.counters["rss_growth_MB"] = peak - before;
}

BENCHMARK_CAPTURE(BM_OpenWithLength, wav, "hour.wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenWithLength, vbr_mp3, "hour-vbr.mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenWithLength, vbr_mp3_noheader, "hour-vbr-noheader.mp3")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenWithLength, two_hours_vbr_mp3_noheader, "two-hours-vbr-noheader.mp3")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seek, wav, "hour.wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seek, vbr_mp3, "hour-vbr.mp3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seek, vbr_mp3_noheader, "hour-vbr-noheader.mp3")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seek, two_hours_vbr_mp3_noheader, "two-hours-vbr-noheader.mp3")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekIndexMemory, vbr_mp3, "hour-vbr.mp3")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SeekIndexMemory, two_hours_vbr_mp3_noheader, "two-hours-vbr-noheader.mp3")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PlayThroughMemory, vbr_mp3_noheader, "hour-vbr-noheader.mp3")
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PlayThroughMemory, wav, "hour.wav")->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string make = std::string(CHRONOLUX_BENCH_SCRIPT) + " " + CHRONOLUX_BENCH_DATA;
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "could not make the recordings: %s\n", make.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
