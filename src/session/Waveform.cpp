/*
 * Reduces a recording to one loudness byte per bucket and streams the bytes to a sink while the
 * decode runs. Compute and Onsets try the cache first and otherwise share Decode, whose single
 * pass feeds the peak and onset sinks and stores what both found. In TPeakSink, Begin must come
 * before Take, as it sets the rate and the buckets, and Finish comes last to send the tail.
 */
#include "Waveform.h"

#include <algorithm>
#include <cstdlib>

#include "Progress.h"
#include "RecordingPass.h"
#include "WaveformCache.h"

namespace Waveform {

TPeakSink::TPeakSink(TSink sink) : m_sink(std::move(sink)) {}

void TPeakSink::Begin(int rate, int channels, std::int64_t length) {
  m_rate = rate;
  m_channels = channels;
  m_length = length;
  // Rounded up to hold a partial last bucket: at 44100 Hz a bucket is 441 frames, so 442 frames
  // give two.
  m_buckets = length > 0 ? BucketOf(length - 1) + 1 : 0;
  m_peaks = QByteArray(qsizetype(m_buckets), '\0');
  if (m_sink.Started) m_sink.Started(m_buckets);
}

void TPeakSink::Take(std::int64_t first, const std::int16_t* samples, std::int64_t frames) {
  // No length, no buckets to hold the peaks.
  if (m_buckets == 0) return;
  const int channels = m_channels;
  // A bucket's frames at a time: its end is worked out once, not a division
  // per frame.
  std::int64_t f = 0;
  while (f < frames) {
    // Frames past the announced length go into the last bucket.
    const std::int64_t b = std::min(BucketOf(first + f), m_buckets - 1);
    const std::int64_t end =
        b + 1 < m_buckets ? std::min(frames, FirstFrameOf(b + 1) - first) : frames;
    int loudest = 0;
    const std::int16_t* s = samples + f * channels;
    const std::int16_t* const stop = samples + end * channels;
    // Widened to int first, as the magnitude of -32768 does not fit 16 bits.
    for (; s < stop; ++s) loudest = std::max(loudest, std::abs(int(*s)));
    // 32767 >> 7 is 255, but 32768 >> 7 is 256, hence the limit.
    const auto level = static_cast<unsigned char>(std::min(255, loudest >> 7));
    auto& peak = reinterpret_cast<unsigned char&>(m_peaks[qsizetype(b)]);
    // A bucket may be split between two calls, so the louder part stays.
    peak = std::max(peak, level);
    f = end;
  }
  const std::int64_t frame = first + frames;
  const int percent = int(frame * 100 / std::max<std::int64_t>(m_length, 1));
  if (percent != m_percent) {
    m_percent = percent;
    // Buckets before the one being filled are final.
    Send(std::min<qint64>(BucketOf(frame), m_buckets));
  }
}

void TPeakSink::Finish() {
  Send(m_buckets);
}

std::int64_t TPeakSink::BucketOf(std::int64_t frame) const {
  return frame * 1000 / (m_rate * BucketMs);
}

std::int64_t TPeakSink::FirstFrameOf(std::int64_t b) const {
  // Rounds up: at 22050 Hz bucket 1 starts at 220.5, so its first frame is 221, and BucketOf(220)
  // is still 0.
  return (b * m_rate * BucketMs + 999) / 1000;
}

void TPeakSink::Send(qint64 done) {
  // m_sent only grows, so no peak goes out twice, even when the percent changes within one bucket.
  if (done <= m_sent) return;
  if (m_sink.Peaks) m_sink.Peaks(m_sent, m_peaks.mid(m_sent, done - m_sent));
  m_sent = done;
}

namespace {

// One pass for the peaks and the onsets; both are kept when it completes.
std::vector<TOnset> Decode(const QString& path, const QString& cacheFile, TProgress& progress,
                           const TSink& sink, const std::string& stage = {}) {
  TPeakSink peaks(sink);
  TOnsetSink onsets;
  TRecordingPassOptions options;
  options.Stage = stage;
  if (!RunRecordingPass(path.toStdString(), {&peaks, &onsets}, progress, options).Complete)
    return {};
  // A cancel stops it with nothing more sent and nothing kept.
  if (progress.Cancelled()) return {};
  peaks.Finish();
  std::vector<TOnset> found = onsets.Finish();
  WaveformCache::Store(cacheFile, BucketMs, peaks.Peaks(), &found);
  return found;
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

std::vector<TOnset> Onsets(const QString& path, const QString& cacheDir, TProgress& progress) {
  if (progress.Cancelled()) return {};
  const QString cacheFile = WaveformCache::FileFor(path, cacheDir);
  if (std::optional<std::vector<TOnset>> kept = WaveformCache::LoadOnsets(cacheFile, BucketMs))
    return *kept;
  // The empty sink has neither function set, which Begin and Send test for; the peaks are still
  // gathered for the cache.
  return Decode(path, cacheFile, progress, TSink{}, "shutter");
}

}  // namespace Waveform
