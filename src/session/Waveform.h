#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "RecordingPass.h"
#include "ShutterOnsets.h"

class TProgress;

// The waveform of a recording: one peak per bucket of BucketMs (the loudest
// sample, 0..255), computed as a background job. The same decode finds the
// recording's shutter onsets, kept with the peaks, so that a shutter run
// afterwards needs no decode of its own.
namespace Waveform {

constexpr int BucketMs = 10;

// Where the peaks go, called on the job's thread, in order.
struct TSink {
  // The recording has `buckets` buckets.
  std::function<void(qint64 buckets)> Started;
  // Final peaks from bucket `first` on.
  std::function<void(qint64 first, const QByteArray& peaks)> Peaks;
};

// The peaks of a recording pass: final peaks go out as the whole percent
// done changes, so that drawing keeps up, and the rest at Finish().
class TPeakSink : public TRecordingSink {
 public:
  explicit TPeakSink(TSink sink);
  void Begin(int rate, int channels, std::int64_t lengthFrames) override;
  void Take(std::int64_t first, const std::int16_t* samples, std::int64_t frames) override;
  // The recording is done: the peaks not sent yet go out.
  void Finish();
  const QByteArray& Peaks() const { return m_peaks; }

 private:
  // Bucket b holds frames [b * rate * BucketMs / 1000, (b + 1) * ...): exact
  // for rates that are not a multiple of 100.
  std::int64_t BucketOf(std::int64_t frame) const;
  // The first frame of bucket b, the least with BucketOf(frame) == b.
  std::int64_t FirstFrameOf(std::int64_t b) const;
  void Send(qint64 done);

  const TSink m_sink;
  std::int64_t m_rate = 1;
  int m_channels = 1;
  std::int64_t m_length = 0;
  std::int64_t m_buckets = 0;
  QByteArray m_peaks;
  int m_percent = -1;
  qint64 m_sent = 0;
};

// Reads the peaks from the cache in `cacheDir` when they are there, else
// decodes `path` and keeps them there (an empty `cacheDir` keeps nothing).
// Peaks go out as the whole percent done changes, so that drawing keeps up;
// a cancel stops it at the next chunk, with nothing more sent and nothing
// kept. Throws the decoder's failure.
void Compute(const QString& path, const QString& cacheDir, TProgress& progress, const TSink& sink);

// The recording's onsets, from the cache when a waveform was made of it,
// else from a decode that keeps the peaks too. Empty when cancelled
// through `progress` (which hears of the fraction done). Throws the
// decoder's failure.
std::vector<TOnset> Onsets(const QString& path, const QString& cacheDir, TProgress& progress);

}  // namespace Waveform
