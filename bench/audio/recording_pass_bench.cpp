// The waveform and the shutter onsets of one hour of MP3 from one decode in
// parallel segments, against `ffmpeg -i FILE -f null -` (a decode and
// nothing else) and against the two decodes of one run each it replaces,
// side by side in one run. Also checks that the segmented pass gives the
// peaks and onsets of one run. Run it once as it is and once under
// `taskset -c 0,1` for two cores.
//   recording_pass_bench [RECORDING]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RecordingPass.h"
#include "ShutterOnsets.h"
#include "Waveform.h"

namespace {

// CPU seconds of this process, or of the children it waited for (ffmpeg).
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct TFound {
  QByteArray Peaks;
  std::vector<TOnset> Onsets;
  TRecordingPassEnd End;
  std::int64_t Measured = 0;  // segments whose onset filtering ran beside the decoding
};

// Peaks and onsets from one pass with `workers` decoders (1: one run).
TFound PeaksAndOnsets(const std::string& path, int workers) {
  Waveform::TPeakSink peaks(Waveform::TSink{});
  TOnsetSink onsets;
  TProgress progress;
  TRecordingPassOptions options;
  options.Workers = workers;
  const TRecordingPassEnd end = RunRecordingPass(path, {&peaks, &onsets}, progress, options);
  peaks.Finish();
  const std::int64_t measured = onsets.Detector() ? onsets.Detector()->TakenAsMeasured() : 0;
  return {peaks.Peaks(), onsets.Finish(), end, measured};
}

// As before one pass fed both: the waveform and the onsets each decoded
// the whole recording in one run.
void TwoDecodes(const std::string& path) {
  Waveform::TPeakSink peaks(Waveform::TSink{});
  TOnsetSink onsets;
  TProgress progress;
  TRecordingPassOptions options;
  options.Workers = 1;
  RunRecordingPass(path, {&peaks}, progress, options);
  RunRecordingPass(path, {&onsets}, progress, options);
}

bool Same(const TFound& a, const TFound& b) {
  if (a.Peaks != b.Peaks || a.Onsets.size() != b.Onsets.size()) return false;
  for (std::size_t i = 0; i < a.Onsets.size(); ++i)
    if (a.Onsets[i].TimeMs != b.Onsets[i].TimeMs ||
        a.Onsets[i].StrengthDb != b.Onsets[i].StrengthDb)
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = std::string(CHRONOLUX_BENCH_DATA) + "/hour-vbr.mp3";
  if (argc > 1) {
    path = argv[1];
  } else {
    const std::string make =
        std::string("'") + CHRONOLUX_BENCH_SCRIPT + "' '" + CHRONOLUX_BENCH_DATA + "'";
    if (std::system(make.c_str()) != 0) return 1;
  }
  const int cores = UsableCores();
  std::printf("%s, %d cores\n", path.c_str(), cores);

  // Each measured three times in turn; the best of each is quoted.
  double ffmpeg = 1e9, ours = 1e9, serial = 1e9, two = 1e9;
  double ffmpegCpu = 1e9, oursCpu = 1e9;
  TFound segmented, oneRun;
  const std::string null = "ffmpeg -nostdin -loglevel error -i '" + path + "' -f null -";
  for (int round = 0; round < 3; ++round) {
    double cpu = CpuSeconds(RUSAGE_CHILDREN);
    auto start = std::chrono::steady_clock::now();
    if (std::system(null.c_str()) != 0) return 1;
    ffmpeg = std::min(ffmpeg, Seconds(start));
    ffmpegCpu = std::min(ffmpegCpu, CpuSeconds(RUSAGE_CHILDREN) - cpu);

    cpu = CpuSeconds(RUSAGE_SELF);
    start = std::chrono::steady_clock::now();
    segmented = PeaksAndOnsets(path, cores);
    ours = std::min(ours, Seconds(start));
    oursCpu = std::min(oursCpu, CpuSeconds(RUSAGE_SELF) - cpu);

    start = std::chrono::steady_clock::now();
    oneRun = PeaksAndOnsets(path, 1);
    serial = std::min(serial, Seconds(start));

    start = std::chrono::steady_clock::now();
    TwoDecodes(path);
    two = std::min(two, Seconds(start));
  }
  std::printf("ffmpeg -f null                     %7.2f s  cpu %6.2f s\n", ffmpeg, ffmpegCpu);
  std::printf("waveform + onsets, one pass        %7.2f s  cpu %6.2f s  %.2fx ffmpeg\n", ours,
              oursCpu, ours / ffmpeg);
  std::printf("  the same pass in one run         %7.2f s  %.2fx ffmpeg\n", serial,
              serial / ffmpeg);
  std::printf("  two decodes of one run each      %7.2f s  %.2fx ffmpeg\n", two, two / ffmpeg);
  std::printf("peaks %lld, onsets %zu; segments %lld, stitched %lld, filtered beside %lld\n",
              static_cast<long long>(segmented.Peaks.size()), segmented.Onsets.size(),
              static_cast<long long>(segmented.End.Segments),
              static_cast<long long>(segmented.End.Stitched),
              static_cast<long long>(segmented.Measured));
  std::printf("segmented equal to one run: %s\n", Same(segmented, oneRun) ? "yes" : "NO");
  return Same(segmented, oneRun) ? 0 : 2;
}
