#include "ShutterOnsets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "AudioDecoder.h"

namespace {

// Above the bulk of a voice's and most instruments' energy, well within what
// a shutter's click spreads over.
constexpr double HighPassHz = 3000;
// The floor falls quickly (to the quiet between words) and rises slowly, so
// a short loud sound barely moves it.
constexpr float FloorFallPerHop = 0.05f;
constexpr float FloorRisePerHop = 0.001f;
// The level before a hop is the mean of hops 3 to 10 before it: the two
// right before may hold the start of the same sound.
constexpr int BeforeFirst = 3;
constexpr int BeforeLast = 10;
// The peak of an onset is sought over this many hops from its start, and
// how soon it fell again over hops TailFirst to TailLast.
constexpr int PeakHops = 10;
constexpr int TailFirst = 20;
constexpr int TailLast = 45;
// Levels are in dB full scale; silence counts as this.
constexpr float SilenceDb = -120;

// One section of a Butterworth high-pass (the audio EQ cookbook's form).
void SetHighPass(auto& section, double rate, double hz, double q) {
  const double w = 2 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w) / (2 * q);
  const double c = std::cos(w);
  const double a0 = 1 + alpha;
  section.B0 = float((1 + c) / 2 / a0);
  section.B1 = float(-(1 + c) / a0);
  section.B2 = section.B0;
  section.A1 = float(-2 * c / a0);
  section.A2 = float((1 - alpha) / a0);
}

}  // namespace

TOnsetDetector::TOnsetDetector(int sampleRate)
    : m_rate(std::max(sampleRate, 1)),
      m_hop(std::max(1, int(std::lround(m_rate / 1000.0)))),
      m_refractoryHops(std::llround(RefractoryMs * m_rate / 1000.0 / m_hop)) {
  // Fourth order in two sections; a low rate keeps its upper band.
  const double hz = std::min(HighPassHz, 0.4 * m_rate);
  SetHighPass(m_high1, m_rate, hz, 0.5412);
  SetHighPass(m_high2, m_rate, hz, 1.3066);
  m_design1 = m_high1;
  m_design2 = m_high2;
  std::fill(std::begin(m_recent), std::end(m_recent), SilenceDb);
}

void TOnsetDetector::Feed(const float* samples, std::size_t count) {
  // The filters and the hop's energy in locals, a hop at a time: held in
  // members, every sample would store them back, the samples might alias
  // them. The arithmetic and its order stay those of one sample at a time.
  TBiquad high1 = m_high1, high2 = m_high2;
  std::size_t i = 0;
  while (i < count) {
    const std::size_t take = std::min(count - i, std::size_t(m_hop - m_inHop));
    double energy = m_energy;
    for (const float* s = samples + i; s < samples + i + take; ++s) {
      const float y = high2.Run(high1.Run(*s));
      energy += double(y) * y;
    }
    i += take;
    m_inHop += int(take);
    m_energy = energy;
    if (m_inHop == m_hop) {
      TakeHop(LevelOf(m_energy));
      m_energy = 0;
      m_inHop = 0;
    }
  }
  m_high1 = high1;
  m_high2 = high2;
}

float TOnsetDetector::LevelOf(double energy) const {
  const double mean = energy / m_hop;
  return mean > 1e-12 ? float(10 * std::log10(mean)) : SilenceDb;
}

void TOnsetDetector::TakeFiltered(float y) {
  m_energy += double(y) * y;
  if (++m_inHop == m_hop) {
    TakeHop(LevelOf(m_energy));
    m_energy = 0;
    m_inHop = 0;
  }
}

TOnsetDetector::TFilterState TOnsetDetector::StateOf(const TBiquad& a, const TBiquad& b) {
  return {{a.Z1, a.Z2, b.Z1, b.Z2}};
}

TOnsetDetector::TMeasured TOnsetDetector::Measure(const float* settle, std::size_t settleCount,
                                                  const float* samples, std::size_t count,
                                                  std::int64_t first) const {
  TBiquad high1 = m_design1, high2 = m_design2;
  for (const float* s = settle; s < settle + settleCount; ++s) high2.Run(high1.Run(*s));
  TMeasured measured;
  measured.First = first;
  measured.Count = std::int64_t(count);
  measured.Before = StateOf(high1, high2);
  // Hops count from the recording's first sample: the stretch's first whole
  // hop starts at the next multiple of the hop.
  const std::size_t hop = std::size_t(m_hop);
  const std::size_t head = std::min(count, (hop - std::size_t(first % m_hop)) % hop);
  std::size_t i = 0;
  for (; i < head; ++i) measured.Head.push_back(high2.Run(high1.Run(samples[i])));
  measured.Levels.reserve((count - i) / hop);
  // Each hop's energy summed from zero in order, as Feed sums it.
  for (; count - i >= hop; i += hop) {
    double energy = 0;
    for (const float* s = samples + i; s < samples + i + hop; ++s) {
      const float y = high2.Run(high1.Run(*s));
      energy += double(y) * y;
    }
    measured.Levels.push_back(LevelOf(energy));
  }
  for (; i < count; ++i) measured.Tail.push_back(high2.Run(high1.Run(samples[i])));
  measured.After = StateOf(high1, high2);
  return measured;
}

bool TOnsetDetector::TakeMeasured(const TMeasured& measured) {
  const std::int64_t fed = m_hopIndex * m_hop + m_inHop;
  const TFilterState now = StateOf(m_high1, m_high2);
  // Bit for bit: a filter that settled to a state a rounding away would
  // give other levels.
  if (measured.First != fed || std::memcmp(now.Z, measured.Before.Z, sizeof now.Z) != 0)
    return false;
  for (float y : measured.Head) TakeFiltered(y);
  for (float level : measured.Levels) TakeHop(level);
  for (float y : measured.Tail) TakeFiltered(y);
  m_high1.Z1 = measured.After.Z[0];
  m_high1.Z2 = measured.After.Z[1];
  m_high2.Z1 = measured.After.Z[2];
  m_high2.Z2 = measured.After.Z[3];
  ++m_takenAsMeasured;
  return true;
}

void TOnsetDetector::TakeHop(float level) {
  const std::int64_t k = m_hopIndex++;
  if (!m_floorSet) {
    m_floor = level;
    m_floorSet = true;
  }

  bool rises = false;
  float base = 0;
  if (k >= BeforeLast) {
    float before = 0;
    for (int back = BeforeFirst; back <= BeforeLast; ++back)
      before += m_recent[(k - back) % History];
    before /= float(BeforeLast - BeforeFirst + 1);
    base = std::max(before, m_floor);
    rises = level >= QuietestDb && level - base >= RiseDb;
  }

  if (m_pending) {
    // A clearly louder sound soon after is the one that counts: a word's
    // consonant just before a shutter must not hide it.
    if (rises && level >= m_pendingPeak + ReplaceDb) {
      Begin(k, level, base);
    } else {
      const std::int64_t since = k - m_pendingHop;
      if (since < PeakHops) m_pendingPeak = std::max(m_pendingPeak, level);
      if (since >= TailFirst) {
        m_tailSum += level;
        ++m_tailHops;
      }
      if (since == TailLast) Emit();
    }
  } else if (rises) {
    const bool soon = k - m_lastOnsetHop < m_refractoryHops;
    if (!soon || level >= m_lastPeak + ReplaceDb) {
      if (soon && !m_onsets.empty()) m_onsets.pop_back();
      Begin(k, level, base);
    }
  }

  m_floor += (level < m_floor ? FloorFallPerHop : FloorRisePerHop) * (level - m_floor);
  m_recent[k % History] = level;
}

void TOnsetDetector::Begin(std::int64_t k, float level, float base) {
  // The sound may have begun late in one of the two hops before; its start
  // is the first of them already well above the base.
  std::int64_t start = k;
  for (int back = 2; back >= 1; --back)
    if (m_recent[(k - back) % History] - base >= RiseDb / 2) {
      start = k - back;
      break;
    }
  m_pending = true;
  m_pendingHop = k;
  m_pendingMs = double(start) * m_hop * 1000.0 / m_rate;
  m_pendingBase = base;
  m_pendingPeak = level;
  m_tailSum = 0;
  m_tailHops = 0;
  m_lastOnsetHop = k;
}

void TOnsetDetector::Emit() {
  // A transient rises and falls again: a sound still as loud a few tens of
  // ms on (a vowel after a consonant, a chord) is weak evidence of one.
  float strength = m_pendingPeak - m_pendingBase;
  if (m_tailHops > 0) strength = std::min(strength, m_pendingPeak - float(m_tailSum / m_tailHops));
  m_onsets.push_back({m_pendingMs, strength});
  m_lastPeak = m_pendingPeak;
  m_pending = false;
}

void TOnsetDetector::Finish() {
  if (m_pending) Emit();
}

std::vector<TOnset> DetectOnsets(const float* samples, std::size_t count, int sampleRate) {
  TOnsetDetector detector(sampleRate);
  detector.Feed(samples, count);
  detector.Finish();
  return detector.Onsets();
}

std::vector<TOnset> DetectOnsetsInFile(const std::string& path) {
  TProgress unwatched;
  return DetectOnsetsInFile(path, unwatched);
}

std::vector<TOnset> DetectOnsetsInFile(const std::string& path, TProgress& progress) {
  TOnsetSink sink;
  TRecordingPassOptions options;
  options.Stage = "shutter";
  RunRecordingPass(path, {&sink}, progress, options);
  // A stopped detection keeps what it found so far.
  return sink.Finish();
}

void TOnsetSink::Begin(int rate, int channels, std::int64_t) {
  m_detector.emplace(rate);
  m_channels = std::max(channels, 1);
}

void TOnsetSink::Mix(const std::int16_t* samples, std::int64_t frames, float* mono) const {
  const int channels = m_channels;
  const float scale = 1.0f / (32768.0f * float(channels));
  // Mono and stereo with the channel count known to the compiler, so that
  // the loop runs on vectors.
  if (channels == 1) {
    for (std::int64_t f = 0; f < frames; ++f) mono[f] = float(int(samples[f])) * scale;
  } else if (channels == 2) {
    for (std::int64_t f = 0; f < frames; ++f)
      mono[f] = float(int(samples[2 * f]) + int(samples[2 * f + 1])) * scale;
  } else {
    for (std::int64_t f = 0; f < frames; ++f) {
      int sum = 0;
      for (int c = 0; c < channels; ++c) sum += samples[f * channels + c];
      mono[f] = float(sum) * scale;
    }
  }
}

void TOnsetSink::Take(std::int64_t, const std::int16_t* samples, std::int64_t frames) {
  m_mono.resize(std::size_t(frames));
  Mix(samples, frames, m_mono.data());
  m_detector->Feed(m_mono.data(), m_mono.size());
}

namespace {
struct TMeasuredSegment : TRecordingSink::TPrepared {
  TOnsetDetector::TMeasured Measured;
};
}  // namespace

std::unique_ptr<TRecordingSink::TPrepared> TOnsetSink::Prepare(std::int64_t first,
                                                               const std::int16_t* samples,
                                                               std::int64_t before,
                                                               std::int64_t frames) const {
  // Only the levels are kept: a segment filtered again is mixed again from
  // its samples, so what waits to be handed on stays small.
  thread_local std::vector<float> mono;
  mono.resize(std::size_t(before + frames));
  Mix(samples, before + frames, mono.data());
  auto segment = std::make_unique<TMeasuredSegment>();
  segment->Measured = m_detector->Measure(mono.data(), std::size_t(before), mono.data() + before,
                                          std::size_t(frames), first);
  return segment;
}

void TOnsetSink::TakePrepared(std::int64_t first, const std::int16_t* samples, std::int64_t frames,
                              std::unique_ptr<TPrepared> prepared) {
  const auto* segment = dynamic_cast<const TMeasuredSegment*>(prepared.get());
  if (!segment || segment->Measured.Count != frames || !m_detector->TakeMeasured(segment->Measured))
    Take(first, samples, frames);
}

std::vector<TOnset> TOnsetSink::Finish() {
  if (!m_detector) return {};
  m_detector->Finish();
  return m_detector->Onsets();
}
