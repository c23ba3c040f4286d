#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "SyncState.h"
#include "TestTimes.h"

namespace {

TSyncState WithShotTimes(std::initializer_list<double> times) {
  TSyncState state;
  for (double t : times) state.Photos.push_back({"photo.jpg", t});
  return state;
}

constexpr double OneMs = 1 / MsPerDay;

TEST(WorldTimeAt, LeadsThePositionByAQuarterSecond) {
  TSyncState state;
  state.TimeOrigin = At(2009, 3, 31, 14, 22, 5);
  state.TimeShift = 61000;
  EXPECT_NEAR(state.WorldTimeAt(61000), At(2009, 3, 31, 14, 22, 5, 250), OneMs / 100);
  // Before the tied position the clock runs back past the origin; nothing is clamped.
  EXPECT_NEAR(state.WorldTimeAt(0), At(2009, 3, 31, 14, 21, 4, 250), OneMs / 100);
  EXPECT_NEAR(state.WorldTimeAt(-5000), At(2009, 3, 31, 14, 20, 59, 250), OneMs / 100);
}

TEST(WorldTimeAt, WithoutSynchronisationCountsFromTheEpoch) {
  const TSyncState state;
  EXPECT_NEAR(state.WorldTimeAt(3723000), At(1899, 12, 30, 1, 2, 3, 250), OneMs / 100);
}

struct FindCase {
  const char* Name;
  std::vector<double> Shots;
  double Time;
  std::int32_t Expected;
};

TEST(FindPhotoIndex, FindsTheLatestPhotoAtOrBeforeTheMomentInAnyListOrder) {
  const double t0 = At(2009, 3, 31, 10, 0, 0);
  const double t5 = At(2009, 3, 31, 10, 0, 5);
  const double t10 = At(2009, 3, 31, 10, 0, 10);
  const double earlier = At(2004, 1, 2, 8, 0, 0);  // five years before the rest
  const FindCase cases[] = {
      {"empty list", {}, t5, 0},
      {"exactly a photo's time reaches it", {t0, t5, t10}, t5, 1},
      {"just before it does not", {t0, t5, t10}, At(2009, 3, 31, 10, 0, 4, 999), 0},
      {"after the last", {t0, t5, t10}, At(2009, 3, 31, 10, 0, 11), 2},
      {"before the first: the earliest", {t0, t5, t10}, At(2009, 3, 31, 9, 0, 0), 0},
      {"shuffled: between", {t10, earlier, t0, t5}, At(2009, 3, 31, 10, 0, 7), 3},
      {"shuffled: after the last", {t10, earlier, t0, t5}, At(2009, 3, 31, 11, 0, 0), 0},
      {"shuffled: the old photo only before the others",
       {t10, earlier, t0, t5},
       At(2009, 3, 31, 9, 0, 0),
       1},
      {"shuffled: before every photo, the earliest", {t10, t5, t0}, At(2009, 3, 31, 9, 0, 0), 2},
      {"unsorted pair: between the two", {t10, t0}, t5, 1},
      {"ties: the last listed of the same time", {t0, t5, t5, t10}, At(2009, 3, 31, 10, 0, 6), 2},
      {"ties out of order", {t5, t10, t5, t0}, t5, 2},
      {"ties before every photo: the last listed earliest", {t5, t5}, t0, 1},
      {"no time counts as the oldest", {t5, 0, t10}, At(2009, 3, 31, 10, 0, 7), 0},
      {"no time is the photo only before every dated one", {t5, 0, t10}, t0, 1},
      {"no times at all", {0, 0}, t5, 1},
  };
  for (const FindCase& c : cases) {
    TSyncState state;
    for (double t : c.Shots) state.Photos.push_back({"p.jpg", t});
    EXPECT_EQ(state.FindPhotoIndex(c.Time), c.Expected) << c.Name;
  }
}

TEST(Synchronise, TiesTheRowsPhotoToThePositionAndStartsFollowing) {
  TSyncState state = WithShotTimes({At(2009, 3, 31, 10, 0, 0), At(2009, 3, 31, 10, 0, 10)});
  const TSyncState::TPair pair = state.Synchronise(1, 7000);
  EXPECT_EQ(pair.TimeOrigin, At(2009, 3, 31, 10, 0, 10));
  EXPECT_EQ(pair.TimeShift, 7000);
  EXPECT_EQ(state.TimeOrigin, pair.TimeOrigin);
  EXPECT_EQ(state.TimeShift, 7000);
  EXPECT_TRUE(state.Following);
  EXPECT_EQ(state.PhotoPosition(0), 7000 - 10000);

  // A row without a photo changes nothing.
  state.Following = false;
  EXPECT_THROW(state.Synchronise(2, 1), std::out_of_range);
  EXPECT_EQ(state.TimeOrigin, At(2009, 3, 31, 10, 0, 10));
  EXPECT_EQ(state.TimeShift, 7000);
  EXPECT_FALSE(state.Following);
}

// A photo heard at its shutter is placed by that moment through its camera,
// its camera alone still by its time; synchronising on it keeps it at the
// moment chosen, and forgetting returns it to its second.
TEST(Synchronise, APhotoAtItsShutterIsTiedByTheMomentHeard) {
  TSyncState state = WithShotTimes({At(2009, 3, 31, 10, 0, 0), At(2009, 3, 31, 10, 0, 10)});
  state.Photos[1].ShutterMs = DateTimeToMs(state.Photos[1].ShotTime) + 640;
  state.Synchronise(0, 5000);
  EXPECT_EQ(state.PhotoPosition(1), 15640);
  EXPECT_EQ(state.CameraPosition(1), 15000);
  EXPECT_EQ(state.AtShutterCount(), 1u);
  EXPECT_EQ(state.AtShutterCount(0), 1u);

  state.Synchronise(1, 20000);
  EXPECT_EQ(state.PhotoPosition(1), 20000);
  EXPECT_EQ(state.PhotoPosition(0), 20000 - 10640);

  EXPECT_EQ(state.ForgetShutterPlacements(), 1u);
  EXPECT_EQ(state.AtShutterCount(), 0u);
  EXPECT_EQ(state.PhotoPosition(1), 20000 - 640);
}

TEST(PhotoPosition, IsTheShiftPlusTheDistanceFromTheOrigin) {
  TSyncState state = WithShotTimes(
      {At(2009, 3, 31, 14, 22, 5), At(2009, 3, 31, 14, 23, 0), At(2009, 3, 31, 14, 20, 0)});
  state.TimeOrigin = At(2009, 3, 31, 14, 22, 5);
  state.TimeShift = 90000;
  EXPECT_EQ(state.PhotoPosition(0), 90000);
  EXPECT_EQ(state.PhotoPosition(1), 90000 + 55000);
  EXPECT_EQ(state.PhotoPosition(2), 90000 - 125000);
}

TEST(PhotoPosition, KeepsDistancesBeyond32Bits) {
  // A photo without a time, 39903 days and 14:22:05 before the origin: the
  // full distance, not its low 32 bits, so the target lies far outside any
  // recording and the seek is refused instead of landing somewhere.
  TSyncState state = WithShotTimes({0});
  state.TimeOrigin = At(2009, 3, 31, 14, 22, 5);
  state.TimeShift = 1000;
  const std::int64_t expected = 1000 - (39903LL * 86400000 + 51725000);
  EXPECT_EQ(state.PhotoPosition(0), expected);
  EXPECT_LT(state.PhotoPosition(0), std::int64_t{INT32_MIN});
}

TEST(PhotoPosition, ClickedPhotoIsFoundAgainAtItsPosition) {
  // Clicking photo i seeks to PhotoPosition(i); the follower must then find
  // photo i itself. Whole-second times are inexact in binary, so this holds
  // only if both conversions round correctly, across dates and times of day.
  for (const int year : {1999, 2009, 2024}) {
    TSyncState state;
    for (int i = 0; i < 200; ++i)
      state.Photos.push_back({"p.jpg", At(year, 7, 14, 9, 59, 0) + i * 7 * 1000 / MsPerDay});
    state.TimeOrigin = state.Photos[17].ShotTime;
    state.TimeShift = 123457;
    for (std::size_t i = 0; i < state.Photos.size(); ++i) {
      const std::int64_t position = state.PhotoPosition(i);
      ASSERT_EQ(position, 123457 + (std::int64_t(i) - 17) * 7000) << year << " photo " << i;
      EXPECT_EQ(state.FindPhotoIndex(state.WorldTimeAt(std::int32_t(position))), std::int32_t(i))
          << year << " photo " << i;
    }
  }
}

TEST(PhotoPosition, SameTimeFindsTheLastListedPhoto) {
  const double t = At(2009, 3, 31, 10, 0, 0);
  TSyncState state = WithShotTimes({At(2009, 3, 31, 9, 59, 0), t, t, At(2009, 3, 31, 10, 1, 0)});
  state.TimeOrigin = t;
  state.TimeShift = 5000;
  EXPECT_EQ(state.PhotoPosition(1), 5000);
  EXPECT_EQ(state.FindPhotoIndex(state.WorldTimeAt(5000)), 2);
}

}  // namespace
