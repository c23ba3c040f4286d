#pragma once

#include <QFile>
#include <QString>
#include <QtEndian>
#include <cmath>
#include <cstdint>
#include <vector>

// Recordings made by the timing tests themselves: silence with short clicks
// at known times, and steady tones.

// A 16-bit PCM WAV of interleaved samples; false when it cannot be written.
inline bool WriteWav(const QString& path, int rate, int channels,
                     const std::vector<std::int16_t>& samples) {
  QByteArray bytes(44, '\0');
  const auto put32 = [&](int at, std::uint32_t v) { qToLittleEndian(v, bytes.data() + at); };
  const auto put16 = [&](int at, std::uint16_t v) { qToLittleEndian(v, bytes.data() + at); };
  const std::uint32_t dataBytes = std::uint32_t(samples.size() * sizeof(std::int16_t));
  bytes.replace(0, 4, "RIFF");
  put32(4, 36 + dataBytes);
  bytes.replace(8, 8, "WAVEfmt ");
  put32(16, 16);
  put16(20, 1);
  put16(22, std::uint16_t(channels));
  put32(24, std::uint32_t(rate));
  put32(28, std::uint32_t(rate * channels * 2));
  put16(32, std::uint16_t(channels * 2));
  put16(34, 16);
  bytes.replace(36, 4, "data");
  put32(40, dataBytes);
  for (const std::int16_t s : samples) {
    char le[2];
    qToLittleEndian(s, le);
    bytes.append(le, 2);
  }
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Mono silence of lengthMs with a 5 ms burst of 2 kHz starting at each of clickMs.
inline std::vector<std::int16_t> ClickTrack(int rate, int lengthMs,
                                            const std::vector<int>& clickMs) {
  std::vector<std::int16_t> samples(std::size_t(std::int64_t(lengthMs) * rate / 1000));
  for (const int ms : clickMs) {
    const std::int64_t start = std::int64_t(ms) * rate / 1000;
    for (std::int64_t i = 0; i < rate / 200 && start + i < std::int64_t(samples.size()); ++i)
      samples[std::size_t(start + i)] =
          std::int16_t(24000 * std::sin(2 * M_PI * 2000.0 * double(i) / rate));
  }
  return samples;
}

// Mono sine of `hz` for lengthMs.
inline std::vector<std::int16_t> Tone(int rate, int lengthMs, double hz) {
  std::vector<std::int16_t> samples(std::size_t(std::int64_t(lengthMs) * rate / 1000));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = std::int16_t(16000 * std::sin(2 * M_PI * hz * double(i) / rate));
  return samples;
}

// The frames (of the first channel) where a click starts: a sample louder
// than `threshold` after at least `quietFrames` frames below it.
inline std::vector<std::int64_t> ClickOnsets(const std::vector<std::int16_t>& samples, int channels,
                                             std::int64_t quietFrames, int threshold = 6000) {
  std::vector<std::int64_t> onsets;
  std::int64_t quiet = quietFrames;
  for (std::size_t i = 0; i < samples.size(); i += std::size_t(channels)) {
    if (std::abs(int(samples[i])) > threshold) {
      if (quiet >= quietFrames) onsets.push_back(std::int64_t(i) / channels);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return onsets;
}

// Where each click is heard, in frames (of the first channel): the centre of
// its sound energy over `spanFrames` from its onset. A filter that spreads a
// click over a window keeps it there.
inline std::vector<double> ClickCentres(const std::vector<std::int16_t>& samples, int channels,
                                        std::int64_t quietFrames, std::int64_t spanFrames) {
  std::vector<double> centres;
  for (const std::int64_t onset : ClickOnsets(samples, channels, quietFrames, 1000)) {
    double energy = 0, moment = 0;
    for (std::int64_t f = onset; f < onset + spanFrames; ++f) {
      const std::size_t i = std::size_t(f * channels);
      if (i >= samples.size()) break;
      const double e = double(samples[i]) * samples[i];
      energy += e;
      moment += e * double(f);
    }
    centres.push_back(moment / energy);
  }
  return centres;
}

// The frequency of a steady tone, from its rising zero crossings.
inline double ToneFrequency(const std::vector<std::int16_t>& samples, int rate) {
  std::int64_t first = -1, last = -1, crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (first < 0) first = std::int64_t(i);
      last = std::int64_t(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return double(crossings - 1) * rate / double(last - first);
}
