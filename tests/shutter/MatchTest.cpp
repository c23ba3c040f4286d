// The matcher on onsets given directly: what it finds, how sure it says it
// is, and when it must not claim an offset.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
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

// Photos every 5 s and clicks every 5 s fit just as well one photo later.
// The recording began after the first two photos and stopped before the
// last two, so its ends tell nothing: the whole recording gives no clear
// answer, a first guess does.
TEST(ShutterMatch, RegularShootingIsAmbiguousUntilAGuessNarrowsTheSearch) {
  std::vector<double> shots, heard;
  for (int i = 0; i < 16; ++i) shots.push_back(5000.0 * i - 8000);
  heard.assign(shots.begin() + 2, shots.end() - 2);
  const double lengthMs = heard.back() + 2000;
  const double offset = 3600000 + 1234;
  const TCameraTimes camera = CameraTimes(shots, offset, true);
  const std::vector<TOnset> onsets = OnsetsAt(heard);

  for (const std::optional<double> length :
       {std::optional<double>(lengthMs), std::optional<double>()}) {
    SCOPED_TRACE(length ? "length known" : "length unknown");
    const TShutterMatch open = MatchShutter(camera, onsets, std::nullopt, length);
    EXPECT_NE(open.Verdict, TMatchVerdict::Clear) << open.OffsetMs - ExpectedOffset(offset);
    EXPECT_GE(open.RunnerUp, open.Matched - 1);
  }

  const TShutterMatch guided =
      MatchShutter(camera, onsets, TOffsetGuess{ExpectedOffset(offset) + 1500, 2000}, lengthMs);
  EXPECT_EQ(guided.Verdict, TMatchVerdict::Clear);
  EXPECT_EQ(guided.Matched, 12);
  EXPECT_NEAR(guided.OffsetMs, ExpectedOffset(offset), 20);
}

// An intervalometer: 500 photos 7.2 s apart. One interval off fits all but
// one photo. A recording that holds every click tells them apart by its
// ends, its length known or not: one interval off leaves the first or the
// last click unmatched, or places a photo before the recording began. One
// that began after the first photos and stopped before the last cannot;
// there the recording's clock, however wide its search, tells them apart
// when it is nearer one of them, and without it (or with a clock halfway
// between two) the offsets are offered, each a whole number of intervals
// from the truth. A clock nearer another offset than the ends' choice
// leaves it open.
TEST(ShutterMatch, EvenlySpacedPhotosAreToldApartByTheRecordingClockOrOffered) {
  constexpr double IntervalMs = 7200;
  constexpr int Photos = 500;
  struct Scene {
    const char* Name;
    int FirstHeard, LastHeard;  // the photos whose clicks the recording holds
  };
  for (const Scene scene : {Scene{"every click heard", 0, Photos - 1},
                            Scene{"the first and last photos unheard", 20, Photos - 21}}) {
    SCOPED_TRACE(scene.Name);
    std::vector<double> shots, heard;
    for (int i = 0; i < Photos; ++i) shots.push_back(4000 + IntervalMs * (i - scene.FirstHeard));
    heard.assign(shots.begin() + scene.FirstHeard, shots.begin() + scene.LastHeard + 1);
    const double lengthMs = heard.back() + 3000;
    const int matchable = scene.LastHeard - scene.FirstHeard + 1;
    const bool endsDecide = matchable == Photos;
    const double offset = 3600000 + 4321;
    const std::vector<TOnset> onsets = OnsetsAt(heard);
    for (const bool subSeconds : {true, false}) {
      SCOPED_TRACE(subSeconds ? "sub-seconds" : "whole seconds");
      const TCameraTimes camera = CameraTimes(shots, offset, subSeconds);
      const double expected = ExpectedOffset(offset);
      const double tolerance = subSeconds ? 20 : 1000;

      for (const std::optional<double> length :
           {std::optional<double>(lengthMs), std::optional<double>()}) {
        SCOPED_TRACE(length ? "length known" : "length unknown");
        const TShutterMatch open = MatchShutter(camera, onsets, std::nullopt, length);
        if (endsDecide) {
          EXPECT_EQ(open.Verdict, TMatchVerdict::Clear);
          EXPECT_EQ(open.DecidedBy, unsigned(TieByEnds));
          EXPECT_EQ(open.Matched, Photos);
          EXPECT_NEAR(open.OffsetMs, expected, tolerance);
          EXPECT_TRUE(open.Candidates.empty());
          continue;
        }
        EXPECT_NE(open.Verdict, TMatchVerdict::Clear) << open.OffsetMs - expected;
        ASSERT_GE(open.Candidates.size(), 3u);
        EXPECT_LE(open.Candidates.size(), MaxShutterCandidates);
        // Any shift by up to 20 intervals fits as well: more than are listed.
        EXPECT_TRUE(open.MoreCandidates);
        for (const TShutterCandidate& candidate : open.Candidates) {
          EXPECT_EQ(candidate.Matched, matchable);
          const double intervals = (candidate.OffsetMs - expected) / IntervalMs;
          EXPECT_NEAR(intervals, std::round(intervals), 0.2);
          EXPECT_LE(std::abs(intervals), 20.2);
          // Each places its matched photos and the unheard ones between
          // them within the recording; the unheard ones beyond, outside.
          if (length) {
            EXPECT_EQ(candidate.Inside, matchable);
          }
        }
      }

      struct Clock {
        double OffByMs;
        bool Clear;
      };
      // The recording's clock a few seconds off (either way) decides; halfway
      // between two offsets it leaves the choice to the ends, and nearer an
      // offset the ends refuse it disagrees with them.
      std::vector<Clock> clocks{{2500, true}, {-3000, true}, {IntervalMs / 2, endsDecide}};
      if (endsDecide) clocks.push_back({IntervalMs - 1500, false});
      for (const Clock clock : clocks) {
        SCOPED_TRACE(clock.OffByMs);
        const TShutterMatch guided = MatchShutter(
            camera, onsets, TOffsetGuess{expected + clock.OffByMs, 10 * 60 * 1000.0}, lengthMs);
        EXPECT_EQ(guided.Verdict == TMatchVerdict::Clear, clock.Clear);
        if (clock.Clear) {
          EXPECT_EQ(guided.Matched, matchable);
          EXPECT_NEAR(guided.OffsetMs, expected, tolerance);
          EXPECT_TRUE(guided.Candidates.empty());
          if (endsDecide)
            EXPECT_TRUE(guided.DecidedBy & TieByEnds);
          else
            EXPECT_EQ(guided.DecidedBy, unsigned(TieByClock));
        } else {
          EXPECT_GE(guided.Candidates.size(), 2u);
        }
      }
    }
  }
}

// Evenly spaced photos over a recording that holds, one interval after the
// last click, a knock: one interval later fits as many photos (the knock
// for the last, one photo's click missed either way) and the ends speak for
// both. The clicks' strength decides when the knock is clearly weaker than
// the clicks, and only then: not when it is about as loud as the clicks
// both offsets fit, however loud the first click.
TEST(ShutterMatch, StrongerClicksBeatWeakerOnsetsOneIntervalOff) {
  constexpr double IntervalMs = 7200;
  std::vector<double> shots;
  for (int i = 0; i < 60; ++i) shots.push_back(4000 + IntervalMs * i);
  std::vector<double> heard = shots;
  heard.erase(heard.begin() + 30);
  const double knockMs = shots.back() + IntervalMs;
  const double offset = -7200000 + 555;
  struct Case {
    float KnockDb, FirstClickDb;  // the other clicks are at 20 dB
    bool Decides;
  };
  for (const bool subSeconds : {true, false}) {
    const TCameraTimes camera = CameraTimes(shots, offset, subSeconds);
    for (const Case c : {Case{8, 20, true}, Case{19, 20, false}, Case{18, 26, false}}) {
      SCOPED_TRACE(testing::Message()
                   << (subSeconds ? "sub-seconds, " : "whole seconds, ") << "knock " << c.KnockDb
                   << " dB, first click " << c.FirstClickDb << " dB");
      std::vector<TOnset> onsets = OnsetsAt(heard);
      onsets.front().StrengthDb = c.FirstClickDb;
      onsets.push_back({knockMs, c.KnockDb});
      const TShutterMatch match = MatchShutter(camera, onsets, std::nullopt, knockMs + 3000);
      EXPECT_EQ(match.Verdict == TMatchVerdict::Clear, c.Decides);
      if (c.Decides) {
        EXPECT_TRUE(match.DecidedBy & TieByStrength);
        EXPECT_EQ(match.Matched, 59);
        EXPECT_NEAR(match.OffsetMs, ExpectedOffset(offset), subSeconds ? 20 : 1000);
      } else {
        ASSERT_GE(match.Candidates.size(), 2u);
        EXPECT_EQ(match.Candidates[0].Matched, match.Candidates[1].Matched);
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
