#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Progress.h"
#include "RecordingPass.h"

// A short broadband transient in a recording: a shutter, a clap, a knock.
struct TOnset {
  double TimeMs = 0;  // where it starts, ms from the recording's first frame
  // How far its high-passed level rose over what came before, and fell
  // again soon after: the lesser of the two.
  float StrengthDb = 0;
};

// Finds onsets in mono samples fed in pieces, so an hour's recording is never
// held whole. The samples are high-passed (speech and music carry most of
// their energy low, a shutter's click is broadband), their level taken per
// millisecond in dB, and an onset is a sudden rise over both the last few
// milliseconds and a slowly adapting floor, which follows room noise and the
// sibilants of speech. Every setting is in ms and Hz, so any rate of 16 kHz
// or more gives the same onsets.
class TOnsetDetector {
 public:
  // A rise by at least this much over the level just before is an onset.
  static constexpr float RiseDb = 12;
  // Quieter than this (dB full scale, high-passed) is never an onset:
  // dither and hiss in silence rise by many dB over digital zero.
  static constexpr float QuietestDb = -65;
  // A second onset within this of the first is part of the same sound (a
  // reflex camera's mirror, shutter and mirror again).
  static constexpr double RefractoryMs = 120;
  // Unless the second is louder by this much: then it replaces the first.
  static constexpr float ReplaceDb = 6;

  explicit TOnsetDetector(int sampleRate);

  void Feed(const float* samples, std::size_t count);

  // The high-pass filter's state between two samples.
  struct TFilterState {
    float Z[4] = {};
  };
  // A stretch of the recording measured apart from the detector (on a
  // decoder's thread) by a filter of its own that settled over the samples
  // before the stretch: what costs in Feed, ready to be taken in order.
  struct TMeasured {
    std::int64_t First = 0;  // the stretch's first sample
    std::int64_t Count = 0;
    TFilterState Before, After;  // the filter at the stretch's start and end
    std::vector<float> Head;     // filtered samples before the first whole hop
    std::vector<float> Levels;   // the levels of the whole hops
    std::vector<float> Tail;     // filtered samples after the last whole hop
  };
  // Measures `count` samples from sample `first` on, `settle` samples before
  // them being given to settle the filter. Any thread, for several stretches
  // at once: it reads only what the constructor set.
  TMeasured Measure(const float* settle, std::size_t settleCount, const float* samples,
                    std::size_t count, std::int64_t first) const;
  // Takes the stretch measured apart, as Feed would its samples; false,
  // changing nothing, where the filter there did not start in this
  // detector's state to the bit: then its samples are to be fed.
  bool TakeMeasured(const TMeasured& measured);
  // Stretches taken as measured, not filtered again.
  std::int64_t TakenAsMeasured() const { return m_takenAsMeasured; }

  // Ends the recording: an onset still being measured is kept.
  void Finish();
  const std::vector<TOnset>& Onsets() const { return m_onsets; }

 private:
  struct TBiquad {
    float B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
    float Z1 = 0, Z2 = 0;
    float Run(float x) {
      const float y = B0 * x + Z1;
      Z1 = B1 * x - A1 * y + Z2;
      Z2 = B2 * x - A2 * y;
      return y;
    }
  };
  static TFilterState StateOf(const TBiquad& a, const TBiquad& b);
  float LevelOf(double energy) const;
  void TakeFiltered(float y);
  void TakeHop(float levelDb);
  void Begin(std::int64_t hop, float levelDb, float baseDb);
  void Emit();

  int m_rate;
  int m_hop;  // samples per level step, about a millisecond
  std::int64_t m_refractoryHops;
  TBiquad m_high1, m_high2;
  TBiquad m_design1, m_design2;  // the coefficients with a state at rest, never changed
  std::int64_t m_takenAsMeasured = 0;
  double m_energy = 0;
  int m_inHop = 0;
  std::int64_t m_hopIndex = 0;

  static constexpr int History = 16;
  float m_recent[History] = {};  // the last levels, by hop index modulo History
  float m_floor = 0;             // the slowly adapting level of what is not an onset
  bool m_floorSet = false;
  std::int64_t m_lastOnsetHop = -1'000'000;
  float m_lastPeak = 0;  // level at the peak of the last onset

  // The onset being measured: its peak is sought over the next few hops.
  bool m_pending = false;
  std::int64_t m_pendingHop = 0;
  double m_pendingMs = 0;
  float m_pendingBase = 0;
  float m_pendingPeak = 0;
  double m_tailSum = 0;
  int m_tailHops = 0;

  std::vector<TOnset> m_onsets;
};

// The onsets of a recording pass: its frames mixed to mono and fed to a
// detector at the recording's rate.
class TOnsetSink : public TRecordingSink {
 public:
  void Begin(int rate, int channels, std::int64_t lengthFrames) override;
  void Take(std::int64_t first, const std::int16_t* samples, std::int64_t frames) override;
  // The filtering of each segment is done beside the decoding.
  std::unique_ptr<TPrepared> Prepare(std::int64_t first, const std::int16_t* samples,
                                     std::int64_t before, std::int64_t frames) const override;
  void TakePrepared(std::int64_t first, const std::int16_t* samples, std::int64_t frames,
                    std::unique_ptr<TPrepared> prepared) override;
  const TOnsetDetector* Detector() const { return m_detector ? &*m_detector : nullptr; }
  // Ends the recording; the onsets in time order.
  std::vector<TOnset> Finish();

 private:
  void Mix(const std::int16_t* samples, std::int64_t frames, float* mono) const;

  std::optional<TOnsetDetector> m_detector;
  int m_channels = 1;
  std::vector<float> m_mono;
};

// Onsets of mono samples at `sampleRate`, in time order.
std::vector<TOnset> DetectOnsets(const float* samples, std::size_t count, int sampleRate);

// Decodes the recording at `path` once (mixed to mono, at its own rate, from
// the frame the player calls 0, in parallel segments) and finds its onsets. `progress` hears of
// the fraction done (stage "shutter"); a detection stopped by it returns
// what it found so far. Throws MediaError when the file cannot be read.
std::vector<TOnset> DetectOnsetsInFile(const std::string& path, TProgress& progress);
std::vector<TOnset> DetectOnsetsInFile(const std::string& path);
