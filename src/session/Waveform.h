#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class TProgress;

// The waveform of a recording: one peak per bucket of BucketMs (the loudest
// sample, 0..255), computed as a background job with a decoder of its own.
namespace Waveform {

constexpr int BucketMs = 10;

// Where the peaks go, called on the job's thread, in order.
struct TSink {
  // The recording has `buckets` buckets.
  std::function<void(qint64 buckets)> Started;
  // Final peaks from bucket `first` on.
  std::function<void(qint64 first, const QByteArray& peaks)> Peaks;
};

// Reads the peaks from the cache in `cacheDir` when they are there, else
// decodes `path` and keeps them there (an empty `cacheDir` keeps nothing).
// Peaks go out as the whole percent done changes, so that drawing keeps up;
// a cancel stops it at the next chunk, with nothing more sent and nothing
// kept. Throws the decoder's failure.
void Compute(const QString& path, const QString& cacheDir, TProgress& progress, const TSink& sink);

}  // namespace Waveform
