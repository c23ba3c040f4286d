/*
 * Checks the peaks of Waveform::Compute against a slow reckoning that is easy to verify by eye.
 * EdgeSpikes makes the samples, which go both into a WAV file for Compute and straight into
 * ReferencePeaks. The sink collects what Compute hands over, and the two results must agree in
 * length and in every byte.
 */
#include "Waveform.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "../support/Clicks.h"
#include "Progress.h"

namespace {

// The peaks worked out the plain way: a division for every frame.
QByteArray ReferencePeaks(int rate, int channels, const std::vector<std::int16_t>& samples) {
  const std::int64_t frames = std::int64_t(samples.size()) / channels;
  // Multiplies before dividing, so unequal buckets come out exactly. With 10 ms buckets at 22050
  // Hz a bucket is 220.5 frames: frame 220 is still in bucket 0, frame 221 opens bucket 1.
  auto bucketOf = [&](std::int64_t frame) {
    return frame * 1000 / (std::int64_t(rate) * Waveform::BucketMs);
  };
  // Counts from the last frame, so a bucket only partly filled gets its peak too.
  const std::int64_t buckets = frames > 0 ? bucketOf(frames - 1) + 1 : 0;
  QByteArray peaks(qsizetype(buckets), '\0');
  for (std::int64_t f = 0; f < frames; ++f) {
    int loudest = 0;
    for (int c = 0; c < channels; ++c)
      loudest = std::max(loudest, std::abs(int(samples[std::size_t(f * channels + c)])));
    auto& peak = reinterpret_cast<unsigned char&>(peaks[qsizetype(bucketOf(f))]);
    // The shift maps 32767 to 255, but -32768 gives 256 and would wrap to 0 without the limit.
    peak = std::max(peak, static_cast<unsigned char>(std::min(255, loudest >> 7)));
  }
  return peaks;
}

// Quiet noise with a loud sample on the first or last frame of every bucket
// (in either channel), so that a boundary one frame off moves a peak.
std::vector<std::int16_t> EdgeSpikes(int rate, int channels, std::int64_t frames, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::int16_t> samples(std::size_t(frames * channels));
  for (auto& s : samples) s = std::int16_t(int(random() % 4000) - 2000);
  const std::int64_t perBucket = std::int64_t(rate) * Waveform::BucketMs;
  for (std::int64_t b = 0;; ++b) {
    // Rounds up to the first frame of bucket b, the inverse of bucketOf: for 220.5 frames a
    // bucket, b = 1 gives 221.
    const std::int64_t first = (b * perBucket + 999) / 1000;
    if (first >= frames) break;
    const std::int64_t last = std::min(((b + 1) * perBucket + 999) / 1000, frames) - 1;
    const std::int64_t at = random() % 2 ? first : last;
    // At least 4000, a peak of 31, while the noise reaches 15 at most, so the spike sets its
    // bucket's peak. The top level is 32767, and -level - 1 then still fits 16 bits.
    const int level = 4000 + int(random() % 28768);
    samples[std::size_t(at * channels + std::int64_t(random() % channels))] =
        std::int16_t(random() % 2 ? level : -level - 1);
  }
  return samples;
}

TEST(WaveformTest, PeaksMatchAFrameByFrameReckoningForOddRatesAndLengths) {
  struct TCase {
    int rate;
    int channels;
    std::int64_t frames;
  };
  // Lengths around a bucket, the decoder's chunk of 16384 frames and several
  // chunks; rates not a multiple of 100 leave buckets of unequal length.
  const TCase cases[] = {
      {44100, 2, 1},     {44100, 2, 441},   {44100, 2, 442},       {44100, 1, 16384},
      {44100, 2, 16385}, {22050, 1, 22051}, {22050, 2, 70001},     {8000, 1, 79},
      {8000, 2, 40003},  {48000, 2, 480},   {48000, 1, 48000 * 3}, {11025, 1, 11025 * 4 + 17},
      {11025, 2, 33333}, {7350, 1, 20000},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  unsigned seed = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.rate << " Hz, " << c.channels << " ch, " << c.frames << " frames");
    const std::vector<std::int16_t> samples = EdgeSpikes(c.rate, c.channels, c.frames, seed++);
    const QString path = dir.filePath(QStringLiteral("r%1.wav").arg(seed));
    ASSERT_TRUE(WriteWav(path, c.rate, c.channels, samples));
    qint64 started = -1;
    QByteArray got;
    Waveform::TSink sink;
    sink.Started = [&](qint64 buckets) { started = buckets; };
    sink.Peaks = [&](qint64 first, const QByteArray& peaks) {
      EXPECT_EQ(first, got.size()) << "peaks out of order";
      got += peaks;
    };
    TProgress progress;
    Waveform::Compute(path, QString(), progress, sink);
    const QByteArray expected = ReferencePeaks(c.rate, c.channels, samples);
    EXPECT_EQ(started, expected.size());
    // Stops here on a difference, since the loop below indexes both arrays by the same bucket.
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype b = 0; b < got.size(); ++b)
      ASSERT_EQ(std::uint8_t(got[b]), std::uint8_t(expected[b])) << "bucket " << b;
  }
}

}  // namespace
