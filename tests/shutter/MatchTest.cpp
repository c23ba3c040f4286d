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

// An intervalometer: 500 photos 7.2 s apart, every click heard. One
// interval off fits all but one photo; the recording's clock, however wide
// its search, tells them apart when it is nearer one of them, and without
// it (or with a clock halfway between two) the offsets are offered, the
// true one first, each one interval from the next.
TEST(ShutterMatch, EvenlySpacedPhotosAreToldApartByTheRecordingClockOrOffered) {
  constexpr double IntervalMs = 7200;
  std::vector<double> shots;
  for (int i = 0; i < 500; ++i) shots.push_back(4000 + IntervalMs * i);
  const double offset = 3600000 + 4321;
  const std::vector<TOnset> onsets = OnsetsAt(shots);
  for (const bool subSeconds : {true, false}) {
    SCOPED_TRACE(subSeconds ? "sub-seconds" : "whole seconds");
    const TCameraTimes camera = CameraTimes(shots, offset, subSeconds);
    const double expected = ExpectedOffset(offset);
    const double tolerance = subSeconds ? 20 : 1000;

    const TShutterMatch open = MatchShutter(camera, onsets);
    EXPECT_NE(open.Verdict, TMatchVerdict::Clear);
    ASSERT_GE(open.Candidates.size(), 3u);
    EXPECT_LE(open.Candidates.size(), MaxShutterCandidates);
    EXPECT_EQ(open.Candidates[0].Matched, 500);
    EXPECT_NEAR(open.Candidates[0].OffsetMs, expected, tolerance);
    for (std::size_t k = 1; k < open.Candidates.size(); ++k) {
      EXPECT_LE(open.Candidates[k].Matched, open.Candidates[k - 1].Matched);
      const double intervals = (open.Candidates[k].OffsetMs - expected) / IntervalMs;
      EXPECT_NEAR(intervals, std::round(intervals), 0.2);
      EXPECT_NE(std::lround(intervals), 0);
    }

    struct Clock {
      double OffByMs;
      bool Clear;
    };
    // The recording's clock a few seconds off (either way) decides; halfway
    // between two offsets it cannot.
    for (const Clock clock :
         {Clock{2500, true}, Clock{-3000, true}, Clock{IntervalMs / 2, false}}) {
      SCOPED_TRACE(clock.OffByMs);
      const TShutterMatch guided =
          MatchShutter(camera, onsets, TOffsetGuess{expected + clock.OffByMs, 10 * 60 * 1000.0});
      EXPECT_EQ(guided.Verdict == TMatchVerdict::Clear, clock.Clear);
      if (clock.Clear) {
        EXPECT_EQ(guided.Matched, 500);
        EXPECT_NEAR(guided.OffsetMs, expected, tolerance);
        EXPECT_TRUE(guided.Candidates.empty());
      } else {
        EXPECT_GE(guided.Candidates.size(), 2u);
      }
    }
  }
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
