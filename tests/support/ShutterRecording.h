#pragma once

// Recordings for the shutter tests, made in memory: room noise, speech,
// shutter clicks and claps at chosen moments, written as 16-bit WAV.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioDecoder.h"

namespace shuttertest {

class TRecording {
 public:
  explicit TRecording(double lengthMs, int rate = 22050, unsigned seed = 1)
      : m_rate(rate), m_samples(std::size_t(lengthMs * rate / 1000), 0.0f), m_random(seed) {}

  int Rate() const { return m_rate; }
  const std::vector<float>& Samples() const { return m_samples; }

  // Steady hiss of this RMS level, as of a room and a recorder's preamp.
  void AddNoise(float rms) {
    std::normal_distribution<float> noise(0, rms);
    for (float& s : m_samples) s += noise(m_random);
  }

  // Speech repeated over the whole length, scaled to this peak.
  void AddSpeech(const std::vector<float>& speech, float peak) {
    if (speech.empty()) return;
    float loudest = 0;
    for (float s : speech) loudest = std::max(loudest, std::abs(s));
    const float scale = loudest > 0 ? peak / loudest : 0;
    for (std::size_t i = 0; i < m_samples.size(); ++i)
      m_samples[i] += speech[i % speech.size()] * scale;
  }

  // A shutter: a sharp broadband burst, and 60 ms later a weaker one (a
  // reflex camera's mirror coming down).
  void AddClick(double atMs, float amplitude = 0.4f) {
    Burst(atMs, amplitude, 2.5);
    Burst(atMs + 60, amplitude / 2, 2.5);
  }

  // A gap: the recorder wrote nothing from `fromMs` to `toMs`.
  void Silence(double fromMs, double toMs) {
    const std::size_t from = std::min(m_samples.size(), std::size_t(fromMs * m_rate / 1000));
    const std::size_t to = std::min(m_samples.size(), std::size_t(toMs * m_rate / 1000));
    for (std::size_t i = from; i < to; ++i) m_samples[i] = 0;
  }

  // A clap: broadband too, louder and ringing longer.
  void AddClap(double atMs, float amplitude = 0.6f) { Burst(atMs, amplitude, 12); }

  void WriteWav(const std::string& path) const {
    std::string bytes;
    auto put = [&](std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) bytes += char((v >> (8 * i)) & 0xFF);
    };
    const std::uint32_t data = std::uint32_t(m_samples.size() * 2);
    bytes += "RIFF";
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(std::uint32_t(m_rate), 4);
    put(std::uint32_t(m_rate * 2), 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(data, 4);
    for (float s : m_samples)
      put(std::uint16_t(std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))), 2);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }

 private:
  // White noise from `atMs` on, decaying with time constant `decayMs`.
  void Burst(double atMs, float amplitude, double decayMs) {
    std::uniform_real_distribution<float> noise(-1, 1);
    const std::size_t first = std::size_t(std::llround(atMs * m_rate / 1000));
    const std::size_t length = std::size_t(decayMs * 6 * m_rate / 1000);
    for (std::size_t i = 0; i < length && first + i < m_samples.size(); ++i)
      m_samples[first + i] +=
          amplitude * noise(m_random) * float(std::exp(-double(i) * 1000 / m_rate / decayMs));
  }

  int m_rate;
  std::vector<float> m_samples;
  std::mt19937 m_random;
};

// `text` spoken by espeak-ng, mono at its own rate (22050 Hz). Throws when
// espeak-ng cannot be run.
inline std::vector<float> Speech(const std::string& text, int* rate = nullptr) {
  const std::filesystem::path wav = std::filesystem::temp_directory_path() /
                                    ("chronolux-speech-" + std::to_string(::getpid()) + ".wav");
  const std::string command =
      "espeak-ng -s 160 -w '" + wav.string() + "' '" + text + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("espeak-ng failed");
  AudioDecoder decoder(wav.string());
  if (rate) *rate = decoder.sampleRate();
  std::vector<std::int16_t> pcm(std::size_t(decoder.lengthFrames() * decoder.channels()));
  std::int64_t got = 0;
  while (got < decoder.lengthFrames()) {
    const std::int64_t n =
        decoder.read(pcm.data() + got * decoder.channels(), decoder.lengthFrames() - got);
    if (n <= 0) break;
    got += n;
  }
  std::vector<float> speech(static_cast<std::size_t>(got));
  for (std::int64_t i = 0; i < got; ++i)
    speech[std::size_t(i)] = pcm[std::size_t(i * decoder.channels())] / 32768.0f;
  std::filesystem::remove(wav);
  return speech;
}

}  // namespace shuttertest
