// Each photo at its own shutter: recordings made here, their onsets found
// by the detector, the camera matched, then every photo that its sound ties
// to one onset placed there, and the clock's drift fitted from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "ShutterPlacement.h"
#include "ShutterScene.h"
#include "ShutterSync.h"

using namespace shuttertest;

namespace {

const char* const Talk =
    "Good evening everyone. Before the music starts, a few words about the two people we "
    "came for, and about the long summer when they first walked this road together.";

constexpr double HeardToleranceMs = 10;
// A second's window may be off by the fit's tolerance and the detector's step.
constexpr double WindowSlackMs = 10;

// Onsets of a long recording that is quiet room noise but for its sounds:
// each sound is recorded with a few seconds around it, and the onsets found
// there are moved to where that piece lies in the recording.
std::vector<TOnset> OnsetsOfLongRecording(const std::vector<double>& clicks,
                                          const std::vector<double>& claps, int rate = 16000) {
  std::vector<std::pair<double, bool>> sounds;
  for (double c : clicks) sounds.push_back({c, false});
  for (double c : claps) sounds.push_back({c, true});
  std::sort(sounds.begin(), sounds.end());
  std::vector<TOnset> onsets;
  unsigned seed = 3;
  for (const auto& [at, clap] : sounds) {
    // Whole samples before the sound, so the piece's times are the recording's.
    const double startMs = std::floor((at - 1500) * rate / 1000) * 1000 / rate;
    TRecording piece(3000, rate, seed++);
    piece.AddNoise(0.003f);
    if (clap)
      piece.AddClap(at - startMs);
    else
      piece.AddClick(at - startMs);
    for (TOnset onset : DetectOnsets(piece.Samples().data(), piece.Samples().size(), rate)) {
      onset.TimeMs += startMs;
      onsets.push_back(onset);
    }
  }
  return onsets;
}

// Where each photo's second begins on the recording, the camera's clock
// reading the recording position less `offsetMs`.
std::vector<double> SecondsOf(const TCameraTimes& camera, double offsetMs) {
  std::vector<double> seconds;
  for (std::int64_t t : camera.TimesMs) seconds.push_back(double(t) + ExpectedOffset(offsetMs));
  return seconds;
}

// Where the placement puts photo k: at its onset, else by its camera.
double PlacedAt(const TCameraTimes& camera, const TShutterPlacement& placement, std::size_t k,
                bool* heard = nullptr) {
  for (const TPhotoAtShutter& p : placement.AtShutter)
    if (p.Photo == k) {
      if (heard) *heard = true;
      return p.PositionMs;
    }
  if (heard) *heard = false;
  const double t = double(camera.TimesMs[k]);
  return t + placement.OffsetMs + (t - double(placement.AnchorMs)) * (placement.Rate - 1);
}

// Every heard photo snapped is at its own click (and every one is snapped
// when `allHeard`); every other photo, snapped to some other sound in its
// window or not, lies within the second its time names, which begins on the
// recording at secondsMs.
void ExpectPlaced(const TScene& scene, const std::vector<double>& secondsMs,
                  const TCameraTimes& camera, const TShutterPlacement& placement, bool allHeard,
                  const char* name) {
  const std::set<double> clicks(scene.ClicksMs.begin(), scene.ClicksMs.end());
  for (std::size_t k = 0; k < scene.ShotsMs.size(); ++k) {
    const double shot = scene.ShotsMs[k];
    bool snapped = false;
    const double at = PlacedAt(camera, placement, k, &snapped);
    if (clicks.count(shot) && (snapped || allHeard)) {
      EXPECT_TRUE(snapped) << name << ": heard photo " << k << " not snapped";
      EXPECT_NEAR(at, shot, HeardToleranceMs) << name << ": photo " << k;
    } else {
      // As far as the heard photos pin the offset: half the offsets they
      // allow either way.
      const double slack = placement.SpreadMs / 2 + WindowSlackMs;
      const double second = secondsMs[k];
      EXPECT_GE(at, second - slack) << name << ": photo " << k;
      EXPECT_LE(at, second + 1000 + slack) << name << ": photo " << k;
    }
  }
}

class ShutterPlacementTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_speech = Speech(Talk, &s_rate); }

  // The scene over speech and room noise, and the onsets the detector finds.
  static std::vector<TOnset> Onsets(const TScene& scene,
                                    const std::vector<std::pair<double, float>>& extra = {},
                                    float clap = 0.6f) {
    TRecording recording(scene.ShotsMs.back() + 3000, s_rate, 17);
    recording.AddNoise(0.003f);
    recording.AddSpeech(s_speech, 0.25f);
    for (double click : scene.ClicksMs) recording.AddClick(click);
    for (double at : scene.ClapsMs) recording.AddClap(at, clap);
    for (const auto& [at, amplitude] : extra) recording.AddClick(at, amplitude);
    return DetectOnsets(recording.Samples().data(), recording.Samples().size(), recording.Rate());
  }

  static std::vector<float> s_speech;
  static int s_rate;
};

std::vector<float> ShutterPlacementTest::s_speech;
int ShutterPlacementTest::s_rate = 0;

TEST_F(ShutterPlacementTest, WholeSecondPhotosHeardComeToTheirClicksTheRestStayInTheirSecond) {
  struct Case {
    int Photos;
    double OffsetMs;
    unsigned Seed;
  };
  const Case cases[] = {
      {20, 2 * 3600000.0 + 41270, 31}, {25, -45 * 60000.0 - 380, 32}, {30, 7 * 60000.0 + 999, 33}};
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.Photos) + " photos";
    const TScene scene = MakeScene(c.Photos, 0.3, 0, c.Seed);
    const TCameraTimes camera = CameraTimes(scene.ShotsMs, c.OffsetMs, false);
    const std::vector<TOnset> onsets = Onsets(scene);
    // Where the recording's own clock puts the camera, a minute off.
    const TShutterMatch match = MatchShutter(
        camera, onsets, TOffsetGuess{ExpectedOffset(c.OffsetMs) + 60000, ShutterGuessHalfWidthMs});
    EXPECT_EQ(match.Verdict, TMatchVerdict::Clear)
        << name << ": " << match.Matched << " matched, " << match.RunnerUp << " next";
    const TShutterPlacement placement = PlaceAtShutters(camera, match, onsets);
    EXPECT_FALSE(placement.RateFitted) << name << ": a few minutes fit no rate";
    ExpectPlaced(scene, SecondsOf(camera, c.OffsetMs), camera, placement, true, name.c_str());
  }
}

// Claps near photos' clicks, a knock as sharp as a shutter in a photo's
// second, two photos in one second, a burst of five in two seconds and a
// click lost in a gap of the recording: nothing is tied to an onset another
// photo may claim, nor where a window holds two alike, nor to the edge of a
// gap; every photo tied is at its own click.
TEST_F(ShutterPlacementTest, AmbiguousWindowsKeepTheCameraPlacement) {
  TScene scene = MakeScene(24, 0, 0, 41, 1500);
  const double last = scene.ShotsMs.back();
  const std::size_t pair = scene.ShotsMs.size();
  scene.ShotsMs.push_back(last + 6000.2);
  scene.ShotsMs.push_back(last + 6450.2);
  const std::size_t burst = scene.ShotsMs.size();
  for (double b : {12100, 12500, 12900, 13300, 13700}) scene.ShotsMs.push_back(last + b);
  scene.ShotsMs.push_back(last + 20000);
  scene.ClicksMs = scene.ShotsMs;
  const std::size_t lost = 10;
  scene.ClicksMs.erase(
      std::find(scene.ClicksMs.begin(), scene.ClicksMs.end(), scene.ShotsMs[lost]));

  const double offset = 3600000 + 1234;
  const TCameraTimes camera = CameraTimes(scene.ShotsMs, offset, false);
  const std::vector<double> seconds = SecondsOf(camera, offset);
  // A sound in the second photo k's time names, at least 400 ms from its click.
  const auto inItsSecond = [&](std::size_t k) {
    return scene.ShotsMs[k] - seconds[k] < 500 ? seconds[k] + 950 : seconds[k] + 50;
  };
  for (std::size_t k : {3, 7}) scene.ClapsMs.push_back(inItsSecond(k));
  const std::size_t knocked = 5;
  TRecording recording(scene.ShotsMs.back() + 3000, s_rate, 17);
  recording.AddNoise(0.003f);
  recording.AddSpeech(s_speech, 0.25f);
  for (double click : scene.ClicksMs) recording.AddClick(click);
  for (double clap : scene.ClapsMs) recording.AddClap(clap, 0.9f);
  recording.AddClick(inItsSecond(knocked));
  recording.Silence(seconds[lost] - 300, seconds[lost] + 1300);
  const std::vector<TOnset> onsets =
      DetectOnsets(recording.Samples().data(), recording.Samples().size(), recording.Rate());

  const TShutterMatch match = MatchShutter(
      camera, onsets, TOffsetGuess{ExpectedOffset(offset) - 30000, ShutterGuessHalfWidthMs});
  ASSERT_EQ(match.Verdict, TMatchVerdict::Clear)
      << match.Matched << " matched, " << match.RunnerUp << " next";
  const TShutterPlacement placement = PlaceAtShutters(camera, match, onsets);
  ExpectPlaced(scene, seconds, camera, placement, false, "ambiguous");

  std::set<std::size_t> snapped;
  for (const TPhotoAtShutter& p : placement.AtShutter) snapped.insert(p.Photo);
  for (std::size_t k : {knocked, lost, pair, pair + 1})
    EXPECT_FALSE(snapped.count(k)) << "photo " << k;
  // Burst photos that share their second with another are never tied.
  for (std::size_t a = burst; a < burst + 5; ++a)
    for (std::size_t b = burst; b < burst + 5; ++b)
      if (a != b && camera.TimesMs[a] == camera.TimesMs[b]) {
        EXPECT_FALSE(snapped.count(a)) << "burst photo " << a;
      }
  // The photos heard alone in their seconds mostly still come to their clicks.
  std::size_t plain = 0, tied = 0;
  for (std::size_t k = 0; k < pair; ++k)
    if (k != 3 && k != 7 && k != knocked && k != lost) {
      ++plain;
      tied += snapped.count(k);
    }
  EXPECT_GE(tied * 5, plain * 4) << tied << " of " << plain;
  EXPECT_TRUE(snapped.count(burst + 5));
}

// A camera that writes hundredths is already precise: its photos move only
// to an onset a few ms from where their time puts them, never to a clap
// or another shutter further off.
TEST_F(ShutterPlacementTest, SubSecondPhotosMoveOnlyAFewMilliseconds) {
  TScene scene = MakeScene(14, 0.2, 0, 51);
  const double offset = -1800000 - 321;
  const TCameraTimes camera = CameraTimes(scene.ShotsMs, offset, true);
  // Another sound 30 ms after an unheard photo's moment.
  double unheard = 0;
  for (double shot : scene.ShotsMs)
    if (std::find(scene.ClicksMs.begin(), scene.ClicksMs.end(), shot) == scene.ClicksMs.end())
      unheard = shot;
  ASSERT_GT(unheard, 0);
  const std::vector<TOnset> onsets = Onsets(scene, {{unheard + 30, 0.4f}});
  const TShutterMatch match = MatchShutter(camera, onsets);
  ASSERT_EQ(match.Verdict, TMatchVerdict::Clear);
  const TShutterPlacement placement = PlaceAtShutters(camera, match, onsets);
  EXPECT_GE(placement.AtShutter.size(), scene.ClicksMs.size() * 3 / 4);
  for (const TPhotoAtShutter& p : placement.AtShutter) {
    const double own = double(camera.TimesMs[p.Photo]) + placement.OffsetMs;
    EXPECT_LE(std::abs(p.PositionMs - own), SubSecondSnapMs) << "photo " << p.Photo;
    EXPECT_NEAR(p.PositionMs, scene.ShotsMs[p.Photo], HeardToleranceMs) << "photo " << p.Photo;
  }
}

// Two hours of a camera whose clock runs fast or slow by 40 ppm (0.29 s by
// the end), whole seconds: the rate is found from the photos heard, and with
// it every one of them comes to its click, the far ones too. Whole seconds
// tell a rate only through many photos: a photo every 20 to 30 s.
TEST(ShutterPlacement, ADriftingClockIsFittedFromTheHeardPhotos) {
  struct Case {
    double Ppm;
    bool SubSeconds;
    double GapMs;
  };
  for (const Case c : {Case{40, false, 20000}, Case{-40, false, 20000}}) {
    const std::string name =
        std::to_string(int(c.Ppm)) + " ppm" + (c.SubSeconds ? ", sub-seconds" : "");
    std::mt19937 random(c.Ppm > 0 ? 61 : 62);
    std::uniform_real_distribution<double> gap(c.GapMs, c.GapMs * 1.5);
    TScene scene;
    for (double at = 5000; at < 7200000; at += gap(random)) scene.ShotsMs.push_back(at);
    std::bernoulli_distribution lost(0.2);
    for (double shot : scene.ShotsMs)
      if (!lost(random)) scene.ClicksMs.push_back(shot);
    // Claps here and there, well away from the photos' seconds.
    for (std::size_t k = 0; k < scene.ShotsMs.size(); k += 3)
      scene.ClapsMs.push_back(scene.ShotsMs[k] + 8000);
    // The camera's clock from the recording's: rate = recording ms per camera ms.
    const double offset = 3 * 3600000.0 + 12345;
    const double rate = 1 + c.Ppm * 1e-6;
    const double unit = c.SubSeconds ? 10 : 1000;
    TCameraTimes camera;
    camera.SubSeconds = c.SubSeconds;
    for (double shot : scene.ShotsMs)
      camera.TimesMs.push_back(
          std::int64_t(std::floor((double(CameraEpochMs) + (shot - offset) / rate) / unit) * unit));
    const std::vector<TOnset> onsets = OnsetsOfLongRecording(scene.ClicksMs, scene.ClapsMs);

    const TShutterMatch match = MatchShutter(camera, onsets);
    ASSERT_EQ(match.Verdict, TMatchVerdict::Clear) << name;
    const TShutterPlacement placement = PlaceAtShutters(camera, match, onsets);
    EXPECT_TRUE(placement.RateFitted) << name;
    EXPECT_NEAR(placement.RatePpm(), c.Ppm, 5) << name;
    std::vector<double> seconds;
    for (std::int64_t t : camera.TimesMs)
      seconds.push_back(offset + double(t - CameraEpochMs) * rate);
    ExpectPlaced(scene, seconds, camera, placement, true, name.c_str());
  }
}

// A few minutes of photos fit no rate: the match's own offset stays, and
// a camera left unclear is not placed at all.
TEST(ShutterPlacement, OnlyAClearMatchPlacesPhotos) {
  const std::vector<double> shots = {2000, 7000, 12500};
  const TCameraTimes camera = CameraTimes(shots, 5000, false);
  std::vector<TOnset> onsets;
  for (double s : shots) onsets.push_back({s + 1, 30});
  TShutterMatch unclear = MatchShutter(camera, onsets);
  ASSERT_NE(unclear.Verdict, TMatchVerdict::Clear);
  EXPECT_TRUE(PlaceAtShutters(camera, unclear, onsets).AtShutter.empty());
}

// Applied to the photo list: the heard photos' positions are their onsets
// wherever a position is asked for, a drag of the camera takes them along,
// a new run replaces the ties and forgetting returns them to the camera.
TEST(ShutterPlacement, PlacedPhotosKeepTheirOnsetsThroughTheCameraMapping) {
  TSyncState sync;
  const std::vector<double> shots = {1500.4, 6200.9, 11800.0, 17300.5, 22950.7, 28010.2};
  const double offset = 3600000 + 250;
  const TCameraTimes times = CameraTimes(shots, offset, false);
  for (std::size_t k = 0; k < shots.size(); ++k)
    sync.Photos.emplace_back("IMG_" + std::to_string(k) + ".JPG", MsToDateTime(times.TimesMs[k]),
                             CameraKey("Canon", "EOS 5D", "1"));
  // Another camera's photo, listed first, so rows and camera order differ.
  sync.Photos.insert(sync.Photos.begin(), tpic("OTHER.JPG", MsToDateTime(times.TimesMs[0]), "x"));
  sync.GroupCameras();
  const std::vector<TShutterCamera> cameras = ShutterCamerasOf(sync);
  ASSERT_EQ(cameras.size(), 2u);
  const TShutterCamera& camera = cameras[0].Key == "x" ? cameras[1] : cameras[0];

  std::vector<TOnset> onsets;
  for (std::size_t k = 0; k < shots.size(); ++k)
    if (k != 2) onsets.push_back({shots[k] + 0.4, 30});
  const TShutterMatch match = MatchShutter(camera.Times, onsets);
  ASSERT_EQ(match.Verdict, TMatchVerdict::Clear);
  const TShutterPlacement placement = PlaceAtShutters(camera.Times, match, onsets);
  ASSERT_EQ(placement.AtShutter.size(), 5u);
  ASSERT_TRUE(ApplyShutterPlacement(sync, camera, match, placement, 0));
  EXPECT_EQ(sync.AtShutterCount(), 5u);
  for (std::size_t k = 0; k < shots.size(); ++k) {
    const std::size_t row = k + 1;
    if (k == 2) {
      EXPECT_FALSE(sync.Photos[row].ShutterMs);
      EXPECT_NEAR(double(sync.PhotoPosition(row)), shots[k], 1000);
    } else {
      EXPECT_EQ(sync.PhotoPosition(row), std::llround(shots[k] + 0.4)) << "photo " << k;
    }
  }
  EXPECT_FALSE(sync.Photos[0].ShutterMs);

  const std::size_t index = std::size_t(sync.Cameras.Find(camera.Key));
  ASSERT_TRUE(sync.Cameras.MoveOffset(index, 700));
  EXPECT_EQ(sync.PhotoPosition(2), std::llround(shots[1] + 0.4) + 700);

  // A second run that ties only the first photo drops the other ties.
  TShutterPlacement fewer = placement;
  fewer.AtShutter.resize(1);
  ASSERT_TRUE(ApplyShutterPlacement(sync, camera, match, fewer, 0));
  EXPECT_EQ(sync.AtShutterCount(), 1u);
  EXPECT_EQ(sync.PhotoPosition(1), std::llround(shots[0] + 0.4));

  EXPECT_EQ(sync.ForgetShutterPlacements(), 1u);
  EXPECT_EQ(sync.AtShutterCount(), 0u);
  EXPECT_EQ(sync.PhotoPosition(1), times.TimesMs[0] + std::llround(placement.OffsetMs));
}

}  // namespace
