#include "WaveformWorker.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

#include "AudioDecoder.h"
#include "WaveformCache.h"

namespace {
// Frames decoded between checks for newer work.
constexpr std::int64_t ChunkFrames = 16384;
// Partial results go out at most this often, so that drawing keeps up.
constexpr qint64 ReportEveryMs = 100;
}  // namespace

void TWaveformWorker::compute(quint64 generation, const QString& path, const QString& cacheDir) {
  if (stale(generation)) return;
  const QString cacheFile = WaveformCache::FileFor(path, cacheDir);
  if (std::optional<QByteArray> kept = WaveformCache::Load(cacheFile, BucketMs)) {
    emit started(generation, kept->size());
    emit peaksReady(generation, 0, *kept);
    emit finished(generation);
    return;
  }
  try {
    decode(generation, path, cacheFile);
  } catch (const std::exception& e) {
    // The decoder's failure ends this waveform only; the player reports its own.
    if (!stale(generation)) emit failed(generation, QString::fromUtf8(e.what()));
  }
}

void TWaveformWorker::decode(quint64 generation, const QString& path, const QString& cacheFile) {
  AudioDecoder decoder(path.toStdString());
  const std::int64_t rate = decoder.sampleRate();
  const int channels = decoder.channels();
  const std::int64_t framesPerSecond = rate;
  // Bucket b holds frames [b * rate * BucketMs / 1000, (b + 1) * ...): exact
  // for rates that are not a multiple of 100.
  auto bucketOf = [&](std::int64_t frame) { return frame * 1000 / (framesPerSecond * BucketMs); };
  const std::int64_t buckets =
      decoder.lengthFrames() > 0 ? bucketOf(decoder.lengthFrames() - 1) + 1 : 0;
  emit started(generation, buckets);

  QByteArray peaks(qsizetype(buckets), '\0');
  std::vector<std::int16_t> samples(std::size_t(ChunkFrames * channels));
  std::int64_t frame = 0;
  qint64 reported = 0;
  QElapsedTimer sinceReport;
  sinceReport.start();
  while (!decoder.atEnd()) {
    if (stale(generation)) return;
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
    // Buckets before the one being filled are final.
    const qint64 done = std::min<qint64>(bucketOf(frame), buckets);
    if (done > reported && sinceReport.elapsed() >= ReportEveryMs) {
      emit peaksReady(generation, reported, peaks.mid(reported, done - reported));
      reported = done;
      sinceReport.restart();
    }
  }
  if (stale(generation)) return;
  if (buckets > reported) emit peaksReady(generation, reported, peaks.mid(reported));
  WaveformCache::Store(cacheFile, BucketMs, peaks);
  emit finished(generation);
}
