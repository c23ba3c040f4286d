// Onset detection on a one-hour recording (goal: under 2 s of CPU) and
// matching 2,000 photos against 10,000 onsets and placing each at its own
// (goal: under 100 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "ShutterMatch.h"
#include "ShutterOnsets.h"
#include "ShutterPlacement.h"
#include "ShutterRecording.h"
#include "ShutterScene.h"

using namespace shuttertest;

namespace {

// An hour at the rate given, fed as a decoder hands it out: ten seconds of
// room noise with shutter clicks and claps, over and over.
void OnsetsOneHour(benchmark::State& state) {
  const int rate = int(state.range(0));
  TRecording piece(10000, rate, 4);
  piece.AddNoise(0.01f);
  for (double at : {500.0, 2300.0, 4100.0, 7700.0}) piece.AddClick(at);
  piece.AddClap(6000);
  const std::vector<float>& samples = piece.Samples();
  std::size_t found = 0;
  for (auto _ : state) {
    TOnsetDetector detector(rate);
    for (int i = 0; i < 360; ++i) detector.Feed(samples.data(), samples.size());
    detector.Finish();
    found = detector.Onsets().size();
  }
  state.counters["onsets"] = double(found);
}
BENCHMARK(OnsetsOneHour)
    ->Arg(44100)
    ->Arg(48000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// Ten minutes of a 44.1 kHz stereo WAV file, decoded and searched.
void OnsetsFromFileTenMinutes(benchmark::State& state) {
  const std::filesystem::path wav = std::filesystem::temp_directory_path() / "chronolux-bench.wav";
  {
    TRecording recording(600000, 44100, 6);
    recording.AddNoise(0.01f);
    for (double at = 1000; at < 600000; at += 3700) recording.AddClick(at);
    recording.WriteWav(wav.string());
  }
  for (auto _ : state) benchmark::DoNotOptimize(DetectOnsetsInFile(wav.string()));
  std::filesystem::remove(wav);
}
BENCHMARK(OnsetsFromFileTenMinutes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// 2,000 photos over an hour, their clicks among 10,000 onsets.
void Match2000Photos(benchmark::State& state) {
  const bool subSeconds = state.range(0) != 0;
  std::mt19937 random(8);
  std::uniform_real_distribution<double> anywhere(0, 3600000);
  std::vector<double> shots;
  for (int i = 0; i < 2000; ++i) shots.push_back(anywhere(random));
  std::sort(shots.begin(), shots.end());
  std::vector<TOnset> onsets;
  for (double shot : shots) onsets.push_back({shot + 2, 30});
  std::uniform_real_distribution<float> strength(10, 35);
  while (onsets.size() < 10000) onsets.push_back({anywhere(random), strength(random)});
  std::sort(onsets.begin(), onsets.end(),
            [](const TOnset& a, const TOnset& b) { return a.TimeMs < b.TimeMs; });
  const TCameraTimes camera = CameraTimes(shots, 1234567, subSeconds);
  TShutterMatch match;
  for (auto _ : state) match = MatchShutter(camera, onsets);
  state.counters["matched"] = match.Matched;
  state.counters["clear"] = match.Verdict == TMatchVerdict::Clear;
}
BENCHMARK(Match2000Photos)->ArgName("subseconds")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same, then each photo placed at its own onset (goal: both together
// under 100 ms). The camera drifts by 40 ppm over the hour, so the rate is
// fitted too.
void MatchAndPlace2000Photos(benchmark::State& state) {
  const bool subSeconds = state.range(0) != 0;
  std::mt19937 random(8);
  std::uniform_real_distribution<double> anywhere(0, 3600000);
  std::vector<double> shots;
  for (int i = 0; i < 2000; ++i) shots.push_back(anywhere(random));
  std::sort(shots.begin(), shots.end());
  std::vector<TOnset> onsets;
  for (double shot : shots) onsets.push_back({shot + 2 + shot * 40e-6, 30});
  // The room's other sounds are weaker than the shutters here, so that
  // whole seconds match clearly too.
  std::uniform_real_distribution<float> strength(10, 25);
  while (onsets.size() < 10000) onsets.push_back({anywhere(random), strength(random)});
  std::sort(onsets.begin(), onsets.end(),
            [](const TOnset& a, const TOnset& b) { return a.TimeMs < b.TimeMs; });
  const TCameraTimes camera = CameraTimes(shots, 1234567, subSeconds);
  TShutterPlacement placement;
  for (auto _ : state) {
    const TShutterMatch match = MatchShutter(camera, onsets);
    placement = PlaceAtShutters(camera, match, onsets);
  }
  state.counters["placed"] = double(placement.AtShutter.size());
  state.counters["fitted"] = placement.RateFitted;
  state.counters["ppm"] = placement.RatePpm();
}
BENCHMARK(MatchAndPlace2000Photos)
    ->ArgName("subseconds")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
