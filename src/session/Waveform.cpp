#include "Waveform.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "AudioDecoder.h"
#include "Progress.h"
#include "WaveformCache.h"

namespace Waveform {

namespace {

// Frames decoded between checks for a cancel.
constexpr std::int64_t ChunkFrames = 16384;

void Decode(const QString& path, const QString& cacheFile, TProgress& progress, const TSink& sink) {
  AudioDecoder decoder(path.toStdString());
  const std::int64_t rate = decoder.sampleRate();
  const int channels = decoder.channels();
  // Bucket b holds frames [b * rate * BucketMs / 1000, (b + 1) * ...): exact
  // for rates that are not a multiple of 100.
  auto bucketOf = [&](std::int64_t frame) { return frame * 1000 / (rate * BucketMs); };
  const std::int64_t length = decoder.lengthFrames();
  const std::int64_t buckets = length > 0 ? bucketOf(length - 1) + 1 : 0;
  sink.Started(buckets);

  QByteArray peaks(qsizetype(buckets), '\0');
  std::vector<std::int16_t> samples(std::size_t(ChunkFrames * channels));
  std::int64_t frame = 0;
  qint64 reported = 0;
  // Peaks go out when the whole percent changes; the task's own progress
  // goes with them.
  TProgress partial([&](int percent, const std::string& stage) {
    // Buckets before the one being filled are final.
    const qint64 done = std::min<qint64>(bucketOf(frame), buckets);
    if (done > reported) {
      sink.Peaks(reported, peaks.mid(reported, done - reported));
      reported = done;
    }
    progress.Report(percent / 100.0, stage);
  });
  while (!decoder.atEnd()) {
    if (progress.Cancelled()) return;
    const std::int64_t got = decoder.read(samples.data(), ChunkFrames);
    if (got <= 0) break;
    for (std::int64_t f = 0; f < got; ++f) {
      const std::int64_t b = std::min(bucketOf(frame + f), buckets - 1);
      int loudest = 0;
      for (int c = 0; c < channels; ++c)
        loudest = std::max(loudest, std::abs(int(samples[std::size_t(f * channels + c)])));
      const auto level = static_cast<unsigned char>(std::min(255, loudest >> 7));
      auto& peak = reinterpret_cast<unsigned char&>(peaks[qsizetype(b)]);
      peak = std::max(peak, level);
    }
    frame += got;
    if (length > 0) partial.Report(double(frame) / double(length));
  }
  if (progress.Cancelled()) return;
  if (buckets > reported) sink.Peaks(reported, peaks.mid(reported));
  WaveformCache::Store(cacheFile, BucketMs, peaks);
}

}  // namespace

void Compute(const QString& path, const QString& cacheDir, TProgress& progress, const TSink& sink) {
  if (progress.Cancelled()) return;
  const QString cacheFile = WaveformCache::FileFor(path, cacheDir);
  if (std::optional<QByteArray> kept = WaveformCache::Load(cacheFile, BucketMs)) {
    sink.Started(kept->size());
    sink.Peaks(0, *kept);
    return;
  }
  Decode(path, cacheFile, progress, sink);
}

}  // namespace Waveform
