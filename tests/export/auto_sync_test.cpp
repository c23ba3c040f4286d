// The command-line tool's synchronisation by shutter sounds over evenly
// spaced photos: what it lists, its exit status and what it writes, the
// tool run as a child.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ExifBuilder.h"
#include "ExportFixtures.h"
#include "ShutterMatch.h"
#include "ShutterRecording.h"

using exiftest::TempDir;
using exporttest::RunTool;
using testing::HasSubstr;

namespace {

constexpr int Photos = 12;
constexpr int IntervalMs = 5000;

std::string PhotoName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "IVL_%02d.JPG", i);
  return name;
}

// Twelve photos of one camera five seconds apart, whole-second times, and a
// recording holding the clicks of photos `firstHeard` to `lastHeard`, begun
// 1.5 s before the first of them and stopped 2 s after the last. Each click
// falls at its own fraction of its photo's second. Returns the photos'
// names as the tool's arguments.
std::string WriteEvent(const TempDir& dir, int firstHeard, int lastHeard,
                       std::vector<double>& clicks) {
  std::string names;
  for (int i = 0; i < Photos; ++i) {
    exiftest::TiffBuilder tiff(false);
    const int exif = tiff.AddIfd();
    tiff.Ascii(0, kMake, "Interval").Ascii(0, kModel, "Timer").Pointer(0, kExifOffset, exif);
    char shot[20];
    std::snprintf(shot, sizeof shot, "2024:06:15 10:00:%02d", 5 * i);
    tiff.Ascii(exif, kDateTimeOriginal, shot);
    dir.Write(PhotoName(i), exiftest::JpegBuilder().App1Exif(tiff.Build()).Sos().Result());
    names += " " + PhotoName(i);
  }
  clicks.clear();
  for (int i = 0; i < Photos; ++i)
    clicks.push_back(1500.0 + IntervalMs * (i - firstHeard) + 100 + 70 * i);
  shuttertest::TRecording recording(clicks[std::size_t(lastHeard)] + 2000, 16000, 5);
  recording.AddNoise(0.003f);
  for (int i = firstHeard; i <= lastHeard; ++i) recording.AddClick(clicks[std::size_t(i)]);
  recording.WriteWav((dir.Path / "event.wav").string());
  return names;
}

// The start of each label, by photo name.
std::map<std::string, double> LabelStarts(const std::string& path) {
  std::map<std::string, double> starts;
  for (const std::string& line : exporttest::Lines(exporttest::ReadFile(path)))
    starts[line.substr(line.rfind('\t') + 1)] = std::stod(line.substr(0, line.find('\t')));
  return starts;
}

// Whole-second times: each heard photo lies within the second before its click.
void ExpectAtTheirClicks(const std::map<std::string, double>& starts,
                         const std::vector<double>& clicks, int firstHeard, int lastHeard) {
  for (int i = firstHeard; i <= lastHeard; ++i) {
    ASSERT_TRUE(starts.count(PhotoName(i))) << PhotoName(i);
    const double at = starts.at(PhotoName(i)) * 1000;
    EXPECT_LE(at, clicks[std::size_t(i)] + MatchToleranceMs) << PhotoName(i);
    EXPECT_GT(at, clicks[std::size_t(i)] - 1000 - MatchToleranceMs) << PhotoName(i);
  }
}

// The recording begun after the second photo and stopped before the
// eleventh: one interval off fits as many, nothing tells them apart. The
// tool lists the offsets, each with the --sync that applies it, writes
// nothing and fails; the listed --sync of the true one then exports.
TEST(AutoSyncTool, EvenlySpacedPhotosThatNothingTellsApartAreListedAndNothingIsWritten) {
  TempDir dir;
  std::vector<double> clicks;
  const std::string photos = WriteEvent(dir, 2, 9, clicks);
  const std::string labels = (dir.Path / "labels.txt").string();
  std::string errors;
  EXPECT_EQ(
      RunTool(dir, "--recording event.wav --auto-sync" + photos + " --labels labels.txt", errors),
      1)
      << errors;
  EXPECT_FALSE(std::filesystem::exists(labels));
  EXPECT_THAT(errors, HasSubstr("Interval Timer: 8 of 12 photos match shutter sounds"));
  EXPECT_THAT(errors, HasSubstr("offsets that fit about as well"));
  EXPECT_THAT(errors, HasSubstr("several fit about as well (listed above)"));
  EXPECT_THAT(errors, HasSubstr("nothing was exported"));

  // "    +X s: 8 photos match, 8 of 12 within the recording; --sync NAME=SECONDS"
  const std::regex listed(
      R"(\n    [+-][0-9.]+ s: ([0-9]+) photos match, ([0-9]+) of 12 within the recording; )"
      R"(--sync (IVL_[0-9]+\.JPG=[0-9.]+))");
  std::vector<std::string> syncs;
  for (auto it = std::sregex_iterator(errors.begin(), errors.end(), listed);
       it != std::sregex_iterator(); ++it) {
    EXPECT_EQ((*it)[1], "8");
    EXPECT_EQ((*it)[2], "8");
    syncs.push_back((*it)[3]);
  }
  ASSERT_GE(syncs.size(), 2u) << errors;
  // Each offset puts another photo first in the recording; the true one the
  // third, within the second before the first click.
  std::string truth;
  for (const std::string& sync : syncs)
    if (sync.starts_with(PhotoName(2) + "=")) truth = sync;
  ASSERT_FALSE(truth.empty()) << errors;
  const double seconds = std::stod(truth.substr(truth.find('=') + 1));
  EXPECT_LE(seconds * 1000, clicks[2] + MatchToleranceMs);
  EXPECT_GT(seconds * 1000, clicks[2] - 1000 - MatchToleranceMs);

  ASSERT_EQ(RunTool(dir, "--recording event.wav --sync " + truth + photos + " --labels labels.txt",
                    errors),
            0)
      << errors;
  ExpectAtTheirClicks(LabelStarts(labels), clicks, 2, 9);
}

// Every click heard: one interval off would leave the first or the last
// unmatched, and the tool says the recording's ends decided.
TEST(AutoSyncTool, EvenlySpacedPhotosAreToldApartByTheRecordingsEnds) {
  TempDir dir;
  std::vector<double> clicks;
  const std::string photos = WriteEvent(dir, 0, Photos - 1, clicks);
  std::string errors;
  ASSERT_EQ(
      RunTool(dir, "--recording event.wav --auto-sync" + photos + " --labels labels.txt", errors),
      0)
      << errors;
  EXPECT_THAT(errors, HasSubstr("Interval Timer: 12 of 12 photos match shutter sounds"));
  EXPECT_THAT(errors, HasSubstr("synchronised, 12 at their own shutters (told apart from offsets "
                                "that fit about as well by the recording's ends)"));
  ExpectAtTheirClicks(LabelStarts((dir.Path / "labels.txt").string()), clicks, 0, Photos - 1);
}

}  // namespace
