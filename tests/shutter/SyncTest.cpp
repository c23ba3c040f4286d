// Synchronisation by shutter sounds end to end: a recording made here
// (speech, room noise, the clicks of the photos, claps), decoded and
// searched for onsets, and each camera's clock matched to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "ExifBuilder.h"
#include "Progress.h"
#include "ShutterScene.h"
#include "ShutterSync.h"

using namespace shuttertest;

namespace {

const char* const Talk =
    "Ladies and gentlemen, thank you for coming tonight. The bride and the groom met "
    "twelve years ago on a rainy afternoon, and nobody here will forget the speech "
    "her father gave at the station, with the band playing and the children singing.";

// The EXIF text of ms since 1899-12-30, to the whole second.
std::string ExifTimeOf(std::int64_t ms) {
  const std::time_t when = std::time_t(ms / 1000 - 25569LL * 86400);
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[20];
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &parts);
  return text;
}

class ShutterSyncTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_speech = Speech(Talk, &s_rate); }

  // The scene's recording over speech and room noise, written to a file.
  std::string Record(const TScene& scene, const std::vector<double>& moreClicks = {}) {
    TRecording recording(
        std::max(scene.ShotsMs.back(), moreClicks.empty() ? 0 : moreClicks.back()) + 3000, s_rate,
        11);
    recording.AddNoise(0.003f);
    recording.AddSpeech(s_speech, 0.5f);
    for (double click : scene.ClicksMs) recording.AddClick(click);
    for (double click : moreClicks) recording.AddClick(click, 0.3f);
    for (double clap : scene.ClapsMs) recording.AddClap(clap);
    const std::string path = (m_dir.Path / "event.wav").string();
    recording.WriteWav(path);
    return path;
  }

  static std::vector<float> s_speech;
  static int s_rate;
  exiftest::TempDir m_dir;
};

std::vector<float> ShutterSyncTest::s_speech;
int ShutterSyncTest::s_rate = 0;

TEST_F(ShutterSyncTest, FindsTheCameraClockWhateverItsError) {
  struct Case {
    const char* Name;
    double OffsetMs;  // the camera's clock reads the recording position less this
    bool SubSeconds;
    int Photos;
    double Missing;  // share of clicks not heard; as many claps added
    double ToleranceMs;
  };
  const Case cases[] = {
      {"seconds fast, sub-seconds", 7340, true, 10, 0, 20},
      {"hours slow, sub-seconds", -3 * 3600000.0 - 725678, true, 12, 0, 20},
      {"sub-seconds, clicks missing, claps", 95123, true, 14, 0.3, 20},
      {"whole seconds, 20 photos", 2 * 3600000.0 + 41270, false, 20, 0, 100},
      {"whole seconds, clicks missing, claps", -45 * 60000.0 - 380, false, 30, 0.3, 100},
      {"a day and an hour off, whole seconds", 25 * 3600000.0 + 999, false, 24, 0, 100},
  };
  unsigned seed = 20;
  for (const Case& c : cases) {
    const TScene scene =
        MakeScene(c.Photos, c.Missing, int(std::lround(c.Missing * c.Photos)), ++seed);
    const std::vector<TOnset> onsets = DetectOnsetsInFile(Record(scene));
    const TShutterMatch match =
        MatchShutter(CameraTimes(scene.ShotsMs, c.OffsetMs, c.SubSeconds), onsets);
    EXPECT_EQ(match.Verdict, TMatchVerdict::Clear)
        << c.Name << ": " << match.Matched << " matched, runner-up " << match.RunnerUp << ", "
        << onsets.size() << " onsets";
    // A click drowned by a loud word may go unmatched.
    EXPECT_GE(match.Matched, 0.8 * double(scene.ClicksMs.size())) << c.Name;
    EXPECT_NEAR(match.OffsetMs, ExpectedOffset(c.OffsetMs), c.ToleranceMs) << c.Name;
  }
}

TEST_F(ShutterSyncTest, WithoutClicksNoOffsetIsClaimed) {
  for (bool subSeconds : {true, false}) {
    TScene scene = MakeScene(16, 1.0, 16, 9);
    ASSERT_TRUE(scene.ClicksMs.empty());
    const std::vector<TOnset> onsets = DetectOnsetsInFile(Record(scene));
    const TShutterMatch match =
        MatchShutter(CameraTimes(scene.ShotsMs, 600000, subSeconds), onsets);
    EXPECT_NE(match.Verdict, TMatchVerdict::Clear)
        << subSeconds << ": " << match.Matched << " matched, runner-up " << match.RunnerUp;
  }
}

// Evenly spaced photos over a recording that holds every click: the
// search measures the recording and its ends decide; a recording clock that
// puts the camera one interval off disagrees, and the offsets are offered
// rather than the clock overruled by a search without it.
TEST_F(ShutterSyncTest, EvenlySpacedPhotosAreToldApartByTheRecordingsEnds) {
  constexpr double IntervalMs = 7200;
  TScene scene;
  for (int i = 0; i < 30; ++i) scene.ShotsMs.push_back(2500 + IntervalMs * i);
  scene.ClicksMs = scene.ShotsMs;
  const std::string wav = Record(scene);
  const double offset = 5400000 + 777;
  for (const bool subSeconds : {true, false}) {
    SCOPED_TRACE(subSeconds ? "sub-seconds" : "whole seconds");
    TShutterCamera camera;
    camera.Key = camera.Name = "Alpha";
    camera.Times = CameraTimes(scene.ShotsMs, offset, subSeconds);
    const double expected = ExpectedOffset(offset);
    const double tolerance = subSeconds ? 20 : 1000;

    const TShutterFindings found = FindShutterOffsets({camera}, wav);
    EXPECT_NEAR(found.RecordingMs, scene.ShotsMs.back() + 3000, 1);
    ASSERT_EQ(found.Matches.size(), 1u);
    EXPECT_EQ(found.Matches[0].Verdict, TMatchVerdict::Clear);
    EXPECT_TRUE(found.Matches[0].DecidedBy & TieByEnds);
    EXPECT_NEAR(found.Matches[0].OffsetMs, expected, tolerance);

    camera.Guess = TOffsetGuess{expected + IntervalMs - 1500, ShutterGuessHalfWidthMs};
    const TShutterMatch disputed = FindShutterOffsets({camera}, wav).Matches.at(0);
    EXPECT_NE(disputed.Verdict, TMatchVerdict::Clear);
    std::vector<long> intervals;
    for (const TShutterCandidate& candidate : disputed.Candidates)
      intervals.push_back(std::lround((candidate.OffsetMs - expected) / IntervalMs));
    EXPECT_THAT(intervals, testing::IsSupersetOf({0L, 1L}));
  }
}

// Two cameras in one recording, each its own clock: one writes sub-seconds,
// the other whole seconds. Each one's clicks are the other's distractions.
TEST_F(ShutterSyncTest, TwoCamerasAreEachFoundFromTheirPhotoFiles) {
  const TScene first = MakeScene(12, 0, 3, 31, 1500);
  const TScene second = MakeScene(20, 0, 0, 32, 2900);
  const double firstOffset = -1800000 - 250;  // half an hour fast
  const double secondOffset = 7200000 + 640;  // two hours slow
  const std::string wav = Record(first, second.ClicksMs);

  std::vector<std::string> paths;
  auto writePhotos = [&](const TScene& scene, double offset, bool sub, const char* make) {
    const TCameraTimes times = CameraTimes(scene.ShotsMs, offset, sub);
    for (std::size_t i = 0; i < times.TimesMs.size(); ++i) {
      const std::int64_t ms = times.TimesMs[i];
      const std::string text = ExifTimeOf(ms);
      exiftest::TiffBuilder tiff(false);
      const int exif = tiff.AddIfd();
      tiff.Ascii(0, kMake, make).Pointer(0, kExifOffset, exif);
      tiff.Ascii(exif, kDateTimeOriginal, text);
      if (sub) tiff.Ascii(exif, 0x9291, std::to_string(ms % 1000 / 10 + 100).substr(1));
      const std::string name = std::string(make) + std::to_string(i) + ".jpg";
      paths.push_back(
          m_dir.Write(name, exiftest::JpegBuilder().App1Exif(tiff.Build()).Sos().Result()));
    }
  };
  writePhotos(first, firstOffset, true, "Alpha");
  writePhotos(second, secondOffset, false, "Beta");

  const std::vector<TCameraShutter> cameras = SynchroniseByShutter(paths, wav);
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[0].Camera, "Alpha");
  EXPECT_TRUE(cameras[0].Times.SubSeconds);
  EXPECT_EQ(cameras[0].Paths.size(), 12u);
  EXPECT_EQ(cameras[0].Match.Verdict, TMatchVerdict::Clear);
  EXPECT_NEAR(cameras[0].Match.OffsetMs, ExpectedOffset(firstOffset), 20);
  EXPECT_EQ(cameras[1].Camera, "Beta");
  EXPECT_FALSE(cameras[1].Times.SubSeconds);
  EXPECT_EQ(cameras[1].Match.Verdict, TMatchVerdict::Clear);
  EXPECT_NEAR(cameras[1].Match.OffsetMs, ExpectedOffset(secondOffset), 100);
}

// Some cameras pad SubSecTimeOriginal with zero bytes to its full field;
// the padding is no digit, and the photos keep their sub-seconds.
TEST_F(ShutterSyncTest, SubSecondsPaddedWithZeroBytesAreMatched) {
  const TScene scene = MakeScene(12, 0, 0, 41, 1500);
  const double offset = 600000 + 130;
  const std::string wav = Record(scene);
  const TCameraTimes times = CameraTimes(scene.ShotsMs, offset, true);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < times.TimesMs.size(); ++i) {
    const std::int64_t ms = times.TimesMs[i];
    const std::string text = ExifTimeOf(ms);
    exiftest::TiffBuilder tiff(false);
    const int exif = tiff.AddIfd();
    tiff.Ascii(0, kMake, "Padded").Pointer(0, kExifOffset, exif);
    tiff.Ascii(exif, kDateTimeOriginal, text);
    tiff.Ascii(exif, 0x9291, std::to_string(ms % 1000 + 1000).substr(1) + std::string(6, '\0'));
    paths.push_back(m_dir.Write("Padded" + std::to_string(i) + ".jpg",
                                exiftest::JpegBuilder().App1Exif(tiff.Build()).Sos().Result()));
  }
  const std::vector<TCameraShutter> cameras = SynchroniseByShutter(paths, wav);
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_EQ(cameras[0].Paths.size(), paths.size());
  EXPECT_TRUE(cameras[0].Times.SubSeconds);
  EXPECT_EQ(cameras[0].Match.Verdict, TMatchVerdict::Clear);
  EXPECT_NEAR(cameras[0].Match.OffsetMs, ExpectedOffset(offset), 20);
}

// The search reports how far it is and stops when cancelled: the detection
// with what it heard so far, the matching with nothing at all.
TEST_F(ShutterSyncTest, ACancelStopsTheSearchAndTheMatchFindsNothing) {
  const TScene scene = MakeScene(12, 0, 0, 51, 1500);
  const std::string wav = Record(scene);
  std::vector<std::pair<int, std::string>> reports;
  TProgress watched(
      [&](int percent, const std::string& stage) { reports.emplace_back(percent, stage); });
  const std::vector<TOnset> full = DetectOnsetsInFile(wav, watched);
  ASSERT_GE(reports.size(), 3u);
  for (std::size_t i = 1; i < reports.size(); ++i)
    EXPECT_GT(reports[i].first, reports[i - 1].first);
  EXPECT_EQ(reports.back(), std::make_pair(100, std::string("shutter")));

  std::atomic<bool> cancel = false;
  int reached = 0;
  TProgress stopping(
      [&](int percent, const std::string&) {
        reached = percent;
        if (percent >= 30) cancel = true;
      },
      &cancel);
  const std::vector<TOnset> part = DetectOnsetsInFile(wav, stopping);
  EXPECT_LT(reached, 100);
  ASSERT_FALSE(part.empty());
  ASSERT_LT(part.size(), full.size());
  // The last may be one the cut ended early.
  for (std::size_t i = 0; i + 1 < part.size(); ++i) EXPECT_EQ(part[i].TimeMs, full[i].TimeMs) << i;

  TShutterCamera camera;
  camera.Key = camera.Name = "Alpha";
  camera.Times = CameraTimes(scene.ShotsMs, 600000, true);
  EXPECT_EQ(FindShutterOffsets({camera}, wav).Matches.size(), 1u);
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "cancelled before" : "cancelled during");
    cancel = before;
    TProgress cancelled([&](int percent, const std::string&) { cancel = cancel || percent >= 30; },
                        &cancel);
    const TShutterFindings found = FindShutterOffsets({camera}, wav, cancelled);
    EXPECT_TRUE(found.Onsets.empty());
    EXPECT_TRUE(found.Matches.empty());
  }
}

}  // namespace
