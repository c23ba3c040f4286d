// The matcher on onsets given directly: what it finds, how sure it says it
// is, and when it must not claim an offset.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ShutterMatch.h"
#include "ShutterScene.h"

using namespace shuttertest;

namespace {

std::vector<TOnset> OnsetsAt(const std::vector<double>& ms, unsigned seed = 5) {
  // The detector's step and a shutter's lag move an onset by a few ms.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> jitter(-3, 3);
  std::vector<TOnset> onsets;
  for (double at : ms) onsets.push_back({at + jitter(random), 20});
  std::sort(onsets.begin(), onsets.end(),
            [](const TOnset& a, const TOnset& b) { return a.TimeMs < b.TimeMs; });
  return onsets;
}

TEST(ShutterMatch, NothingToMatchIsNothing) {
  const TCameraTimes none{{}, true};
  const TCameraTimes some{{1000, 5000, 9000}, true};
  EXPECT_EQ(MatchShutter(none, OnsetsAt({1000, 2000})).Verdict, TMatchVerdict::Nothing);
  EXPECT_EQ(MatchShutter(some, {}).Verdict, TMatchVerdict::Nothing);
  EXPECT_EQ(MatchShutter(some, {}).Matched, 0);
}

// Photos every 5 s and clicks every 5 s fit just as well one photo later:
// the whole recording gives no clear answer, a first guess does.
TEST(ShutterMatch, RegularShootingIsAmbiguousUntilAGuessNarrowsTheSearch) {
  std::vector<double> shots;
  for (int i = 0; i < 12; ++i) shots.push_back(2000 + 5000.0 * i);
  const double offset = 3600000 + 1234;
  const TCameraTimes camera = CameraTimes(shots, offset, true);
  const std::vector<TOnset> onsets = OnsetsAt(shots);

  const TShutterMatch open = MatchShutter(camera, onsets);
  EXPECT_NE(open.Verdict, TMatchVerdict::Clear);
  EXPECT_GE(open.RunnerUp, open.Matched - 1);

  const TShutterMatch guided =
      MatchShutter(camera, onsets, TOffsetGuess{ExpectedOffset(offset) + 1500, 2000});
  EXPECT_EQ(guided.Verdict, TMatchVerdict::Clear);
  EXPECT_EQ(guided.Matched, 12);
  EXPECT_NEAR(guided.OffsetMs, ExpectedOffset(offset), 20);
}

// Whole seconds: each photo allows a second of offsets; the photos taken at
// different fractions of their second narrow it together, and the spread
// says how far.
TEST(ShutterMatch, WholeSecondsNarrowAsPhotosAccumulate) {
  struct Case {
    int Photos;
    double MaxSpreadMs;
    // Six photos a few seconds apart, each allowing a second, fit other
    // offsets nearly as well: too few to apply unasked.
    TMatchVerdict Verdict;
  };
  const double offset = -5400000 - 321;
  for (const Case& c : {Case{6, 600, TMatchVerdict::Suggestion},
                        Case{20, 200, TMatchVerdict::Clear}, Case{60, 80, TMatchVerdict::Clear}}) {
    const TScene scene = MakeScene(c.Photos, 0, 0, unsigned(c.Photos));
    const TShutterMatch match =
        MatchShutter(CameraTimes(scene.ShotsMs, offset, false), OnsetsAt(scene.ShotsMs));
    EXPECT_EQ(match.Verdict, TMatchVerdict::Clear) << c.Photos << ": runner-up " << match.RunnerUp;
    EXPECT_EQ(match.Matched, c.Photos);
    EXPECT_LE(match.SpreadMs, c.MaxSpreadMs) << c.Photos;
    // The truth lies within what the photos allow.
    EXPECT_LE(std::abs(match.OffsetMs - ExpectedOffset(offset)), match.SpreadMs / 2 + 5)
        << c.Photos;
  }
}

// A camera that happened to fire at the start of every second tells the
// offset only to a second, and says so.
TEST(ShutterMatch, PhotosAtTheSameFractionLeaveTheWholeSecondOpen) {
  std::vector<double> shots;
  for (int i = 0; i < 10; ++i) shots.push_back(1000.0 * (3 + 4 * i + (i % 3)));
  const double offset = 42000;
  const TShutterMatch match = MatchShutter(CameraTimes(shots, offset, false), OnsetsAt(shots));
  EXPECT_EQ(match.Matched, 10);
  EXPECT_GE(match.SpreadMs, 900);
  EXPECT_LE(std::abs(match.OffsetMs - ExpectedOffset(offset)), match.SpreadMs / 2 + 5);
}

}  // namespace
