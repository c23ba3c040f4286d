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
  // The first frame of bucket b, the least with bucketOf(frame) == b.
  auto firstFrameOf = [&](std::int64_t b) { return (b * rate * BucketMs + 999) / 1000; };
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
    // No length, no buckets to hold the peaks.
    if (buckets == 0) break;
    // A bucket's frames at a time: its end is worked out once, not a division
    // per frame.
    std::int64_t f = 0;
    while (f < got) {
      const std::int64_t b = std::min(bucketOf(frame + f), buckets - 1);
      const std::int64_t end = b + 1 < buckets ? std::min(got, firstFrameOf(b + 1) - frame) : got;
      int loudest = 0;
      const std::int16_t* s = samples.data() + f * channels;
      const std::int16_t* const stop = samples.data() + end * channels;
      for (; s < stop; ++s) loudest = std::max(loudest, std::abs(int(*s)));
      const auto level = static_cast<unsigned char>(std::min(255, loudest >> 7));
      auto& peak = reinterpret_cast<unsigned char&>(peaks[qsizetype(b)]);
      peak = std::max(peak, level);
      f = end;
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
