// Onsets found in recordings made here: where each shutter click and clap
// starts, over speech and room noise, and nothing in steady sound.
#include <gtest/gtest.h>

#include <cmath>

#include "ExifBuilder.h"
#include "ShutterOnsets.h"
#include "ShutterRecording.h"
#include "ShutterScene.h"

using namespace shuttertest;

namespace {

// Checks the onset detector against synthetic recordings whose sound times are known in advance.
// The tests mix noise, speech, clicks and claps into a recording, then reach the detector by
// different routes: a WAV file, one call over all samples, uneven Feed pieces, or stretches
// measured apart. Results are compared with the planted times or, for the stretches, with the
// onsets of one whole pass. The incremental routes call Finish before the onsets are read.
const char* const Talk =
    "Good evening everyone, and welcome to the opening of the exhibition. "
    "Please take a glass, find a seat, and let us begin with a few words about the artists, "
    "their studios, the long journey of these pictures, and the people who made it possible.";

// With no onsets the result stays at 1e18, so an empty list fails the callers' upper limits
// instead of passing.
double NearestGap(const std::vector<TOnset>& onsets, double ms) {
  double best = 1e18;
  for (const TOnset& onset : onsets) best = std::min(best, std::abs(onset.TimeMs - ms));
  return best;
}

TEST(ShutterOnsets, EveryClickAndClapIsFoundAtItsStartOverSpeechAndNoise) {
  int rate = 0;
  // Speech fills in the rate, so it must run before the recording is built with it.
  const std::vector<float> speech = Speech(Talk, &rate);
  const TScene scene = MakeScene(16, 0, 6, 7);
  TRecording recording(scene.ShotsMs.back() + 3000, rate);
  recording.AddNoise(0.003f);
  recording.AddSpeech(speech, 0.5f);
  for (double click : scene.ClicksMs) recording.AddClick(click);
  for (double clap : scene.ClapsMs) recording.AddClap(clap);
  exiftest::TempDir dir;
  const std::string wav = (dir.Path / "talk.wav").string();
  recording.WriteWav(wav);

  const std::vector<TOnset> onsets = DetectOnsetsInFile(wav);
  for (double click : scene.ClicksMs) {
    // The gap counts either way: for a click at 2000 ms an onset at 1996 passes, while one at 2060
    // fails the loop below.
    EXPECT_LE(NearestGap(onsets, click), 5) << "click at " << click;
    // The mirror's second burst belongs to the same shutter.
    for (const TOnset& onset : onsets)
      EXPECT_FALSE(onset.TimeMs > click + 10 && onset.TimeMs < click + 110)
          << "click at " << click << " also at " << onset.TimeMs;
  }
  for (double clap : scene.ClapsMs) EXPECT_LE(NearestGap(onsets, clap), 5) << "clap at " << clap;
}

TEST(ShutterOnsets, SteadySoundHasNoOnsets) {
  struct Case {
    const char* Name;
    float NoiseRms;
  };
  // The levels run from exact zeros to a hiss fifty times the quiet room's, so the result can't
  // hinge on one absolute level.
  for (const Case& c :
       {Case{"digital silence", 0}, Case{"quiet room", 0.002f}, Case{"loud hiss", 0.1f}}) {
    TRecording recording(20000);
    recording.AddNoise(c.NoiseRms);
    const auto onsets =
        DetectOnsets(recording.Samples().data(), recording.Samples().size(), recording.Rate());
    EXPECT_TRUE(onsets.empty()) << c.Name << ": " << onsets.size() << " onsets, the first at "
                                << (onsets.empty() ? 0 : onsets.front().TimeMs);
  }
}

TEST(ShutterOnsets, ClicksAreFoundAtTheSameMomentsAtEveryRate) {
  // Fractional times can fall between samples: 2345.6 ms at 16000 Hz is sample 37529.6.
  const std::vector<double> clicks{800, 2345.6, 5000.2, 7777.7};
  for (int rate : {16000, 22050, 44100, 48000}) {
    TRecording recording(9000, rate, 3);
    recording.AddNoise(0.003f);
    for (double click : clicks) recording.AddClick(click);
    // Fed in uneven pieces, as a decoder hands them out.
    TOnsetDetector detector(rate);
    const std::vector<float>& samples = recording.Samples();
    for (std::size_t at = 0; at < samples.size(); at += 1237)
      detector.Feed(samples.data() + at, std::min<std::size_t>(1237, samples.size() - at));
    detector.Finish();
    // Equal counts rule out extra onsets and keep the indexing below within bounds.
    ASSERT_EQ(detector.Onsets().size(), clicks.size()) << rate << " Hz";
    for (std::size_t i = 0; i < clicks.size(); ++i)
      EXPECT_NEAR(detector.Onsets()[i].TimeMs, clicks[i], 2.5) << rate << " Hz";
  }
}

// A failed ASSERT here leaves only this helper; the calling test goes on to its next check.
void ExpectSameOnsets(const std::vector<TOnset>& got, const std::vector<TOnset>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Compared exactly, without a tolerance: splitting the samples must not change the values at
    // all.
    EXPECT_EQ(got[i].TimeMs, expected[i].TimeMs) << i;
    EXPECT_EQ(got[i].StrengthDb, expected[i].StrengthDb) << i;
  }
}

TEST(ShutterOnsets, StretchesMeasuredApartGiveTheOnsetsOfOneFeed) {
  struct TCase {
    int Rate;
    std::size_t Stretch;  // samples per stretch: whole hops or not, under a hop
    std::size_t Settle;   // samples before each stretch the filter settles on
    bool AllTaken;        // every stretch taken as measured
  };
  const TCase cases[] = {
      {44100, 44100, 4096, true},
      {44100, 10007, 4096, true},
      {48000, 48000, 4096, true},
      {22050, 4410, 2048, true},
      {44100, 30, 4096, true},
      // With nothing to settle on, the filter starts at rest: every stretch
      // but the first is filtered again, and the onsets are still the same.
      {44100, 44100, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.Rate << " Hz, stretches of " << c.Stretch << ", settle " << c.Settle);
    TRecording recording(12000, c.Rate, 5);
    recording.AddNoise(0.004f);
    for (double at = 400; at < 11500; at += 913) recording.AddClick(at);
    const std::vector<float>& samples = recording.Samples();
    const std::vector<TOnset> whole = DetectOnsets(samples.data(), samples.size(), c.Rate);
    // Keeps the comparison from passing on two empty or nearly empty lists; the loop above plants
    // 13 clicks.
    ASSERT_GE(whole.size(), 10u);

    TOnsetDetector detector(c.Rate);
    std::int64_t stretches = 0;
    for (std::size_t at = 0; at < samples.size(); at += c.Stretch) {
      const std::size_t count = std::min(c.Stretch, samples.size() - at);
      // Early stretches have less sound before them than asked for: with stretches of 30 and a
      // settle of 4096, the second gets 30 samples, and the full 4096 is first reached at sample
      // 4110.
      const std::size_t settle = std::min(c.Settle, at);
      const TOnsetDetector::TMeasured measured = detector.Measure(
          samples.data() + at - settle, settle, samples.data() + at, count, std::int64_t(at));
      // A refused stretch is fed as plain samples before the next one is measured, which keeps the
      // stretches in order.
      if (!detector.TakeMeasured(measured)) detector.Feed(samples.data() + at, count);
      ++stretches;
    }
    detector.Finish();
    ExpectSameOnsets(detector.Onsets(), whole);
    // Equal onsets alone would not show which path was used, so the count is checked too. Without
    // settling only the first stretch counts, as nothing comes before it.
    if (c.AllTaken)
      EXPECT_EQ(detector.TakenAsMeasured(), stretches);
    else
      EXPECT_EQ(detector.TakenAsMeasured(), 1);
  }
}

}  // namespace
