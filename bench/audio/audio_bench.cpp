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
#include "TimelineReader.h"
#include "VirtualClockOutput.h"

namespace {

// The folder comes from a macro set by the build, so "hour.wav" becomes that folder, a slash and
// the name; the takes pass a subfolder in the name as well.
std::string Path(const char* file) {
  return std::string(CHRONOLUX_BENCH_DATA) + "/" + file;
}

// The output is handed to the player, so a caller that asks for `clock` gets a borrowed pointer,
// to be used while the returned player lives. It is taken before the move, which leaves `output`
// null.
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
  // The first two fields of statm are the total and the resident size, both in pages; the total is
  // read just to reach the second. With 4096-byte pages, 25600 resident pages give 100 MB. If the
  // file can't be read, the result is 0.
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_OpenWithLength(benchmark::State& state, const char* file) {
  qint32 length = 0;
  for (auto _ : state) {
    // The player is created and destroyed inside the loop, so its teardown is timed along with the
    // open and the length.
    auto player = OpenPlayer(file);
    length = player->length();
    benchmark::DoNotOptimize(length);
  }
  state.counters["length_ms"] = length;
}

void BM_Seek(benchmark::State& state, const char* file) {
  // Opened before the loop, so the times hold the seeks and not the open.
  auto player = OpenPlayer(file);
  // A fixed seed repeats the same targets from run to run, which keeps results comparable.
  std::mt19937 random(12345);
  // Both ends are included, so a seek to the very end can occur.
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
    // Taken after the open, so what the open itself allocated, such as a seek index, counts in
    // `before` and not in the growth.
    before = ResidentMb();
    peak = before;
    player->play();
    while (player->state() == MediaPlayer::State::Playing) {
      clock->advance(1000);
      // Sampled after each step: memory taken and released again within one step doesn't show in
      // the peak.
      peak = std::max(peak, ResidentMb());
    }
  }
  state.counters["rss_before_MB"] = before;
  state.counters["rss_peak_MB"] = peak;
  state.counters["rss_growth_MB"] = peak - before;
}

// For "take-wav" and ".WAV" the names are take-wav/ZOOM0001.WAV, then ZOOM0001_0001.WAV and
// ZOOM0001_0002.WAV, in the order they are to be joined.
std::vector<std::string> ThreeHourTake(const std::string& folder, const char* ending) {
  std::vector<std::string> parts;
  for (const char* part : {"", "_0001", "_0002"})
    parts.push_back(Path((folder + "/ZOOM0001" + part + ending).c_str()));
  return parts;
}

// Opening a take of three one-hour parts: each measured and placed, then
// opened for reading.
void BM_OpenTake(benchmark::State& state, const char* folder, const char* ending) {
  const std::vector<std::string> parts = ThreeHourTake(folder, ending);
  std::int64_t length = 0;
  for (auto _ : state) {
    const TOpenedTimeline opened = OpenTimeline(parts);
    TTimelineReader reader(opened.Timeline);
    length = reader.lengthFrames();
    benchmark::DoNotOptimize(length);
  }
  // Frames become seconds on the assumption of 44100 Hz: three full hours are 476280000 frames,
  // shown as 10800.
  state.counters["length_s"] = double(length) / 44100.0;
}

// A seek to a random place within five seconds of either join, and the
// first 4096 frames read from there.
void BM_SeekAcrossJoin(benchmark::State& state, const char* folder, const char* ending) {
  TTimelineReader reader(OpenTimeline(ThreeHourTake(folder, ending)).Timeline);
  const std::vector<TTimelineReader::TPlace> places = reader.places();
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::int64_t> around(-5 * 44100, 5 * 44100);
  // Room for 4096 frames with one sample per channel, so 8192 values for stereo; the read below
  // must not ask for more frames.
  std::vector<std::int16_t> samples(std::size_t(4096 * reader.channels()));
  // Place 0 starts the take and has no join before it, so the joins are the starts of places 1 and
  // 2, visited in turn. The take must therefore have three places.
  std::size_t join = 1;
  for (auto _ : state) {
    // An offset of -1000 reads 1000 frames before the join and 3096 after it; most offsets land
    // further away and read from one part.
    reader.seek(places[join].Start + around(random));
    benchmark::DoNotOptimize(reader.read(samples.data(), 4096));
    join = join == 1 ? 2 : 1;
  }
}

BENCHMARK_CAPTURE(BM_OpenTake, wav, "take-wav", ".WAV")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenTake, vbr_mp3, "take-mp3", ".MP3")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekAcrossJoin, wav, "take-wav", ".WAV")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekAcrossJoin, vbr_mp3, "take-mp3", ".MP3")->Unit(benchmark::kMillisecond);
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
// One iteration is enough, as the counter reports a size and not a time.
BENCHMARK_CAPTURE(BM_SeekIndexMemory, vbr_mp3, "hour-vbr.mp3")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SeekIndexMemory, two_hours_vbr_mp3_noheader, "two-hours-vbr-noheader.mp3")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// One iteration already plays the whole recording; with more, the counters would describe the last
// one alone.
BENCHMARK_CAPTURE(BM_PlayThroughMemory, vbr_mp3_noheader, "hour-vbr-noheader.mp3")
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PlayThroughMemory, wav, "hour.wav")->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string make = std::string(CHRONOLUX_BENCH_SCRIPT) + " " + CHRONOLUX_BENCH_DATA;
  // The script has to finish before the benchmarks start, since they open its recordings; this is
  // why main is written out here.
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "could not make the recordings: %s\n", make.c_str());
    return 1;
  }
  // Takes the benchmark flags out of argv, such as a filter that picks which benchmarks run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
