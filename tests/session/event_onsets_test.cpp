// The shutter onsets of an event of several recordings: each file's onsets
// on the event's time, a take's parts one after another, and where two
// recordings overlap only the one that plays there.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <vector>

#include "../support/ShutterRecording.h"
#include "Progress.h"
#include "ShutterRun.h"

namespace {

QString WriteClicks(const QTemporaryDir& dir, const char* name, double lengthMs,
                    const std::vector<double>& clicksMs, unsigned seed) {
  shuttertest::TRecording recording(lengthMs, 22050, seed);
  recording.AddNoise(0.002f);
  for (const double at : clicksMs) recording.AddClick(at);
  const QString wav = dir.filePath(QString::fromLatin1(name));
  recording.WriteWav(wav.toStdString());
  return wav;
}

// Whether an onset lies within `reach` ms of `ms`.
bool HeardNear(const std::vector<TOnset>& onsets, double ms, double reach) {
  for (const TOnset& onset : onsets)
    if (std::abs(onset.TimeMs - ms) <= reach) return true;
  return false;
}

TEST(EventOnsetsTest, EachFilesOnsetsLieAtItsPlaceAndOnlyThePlayingRecordingCounts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Recording 0 from 0 s; recording 1 a take of two parts from 10 s; recording
  // 2 from 4 s to 6 s, over the end of recording 0, which it outplays there.
  const std::vector<TOnsetSource> sources{
      {WriteClicks(dir, "a.wav", 6000, {1000, 3000, 5000}, 1), 0, 0, 6000},
      {WriteClicks(dir, "b1.wav", 3000, {1000}, 2), 1, 10000, 3000},
      {WriteClicks(dir, "b2.wav", 3000, {1500}, 3), 1, 13000, 3000},
      {WriteClicks(dir, "c.wav", 2000, {500}, 4), 2, 4000, 2000},
  };
  std::vector<int> percents;
  TProgress progress([&](int percent, const std::string&) { percents.push_back(percent); });
  const std::vector<TOnset> onsets = EventOnsets(sources, QString(), progress);

  for (const double ms : {1000.0, 3000.0, 4500.0, 11000.0, 14500.0})
    EXPECT_TRUE(HeardNear(onsets, ms, 5)) << "no onset at " << ms;
  // Recording 0's click at 5 s falls where recording 2 plays.
  EXPECT_FALSE(HeardNear(onsets, 5000, 100));
  // Nothing but the clicks (and a camera's mirror just after each).
  for (const TOnset& onset : onsets) {
    bool near = false;
    for (const double ms : {1000.0, 3000.0, 4500.0, 11000.0, 14500.0})
      near = near || (onset.TimeMs >= ms - 5 && onset.TimeMs <= ms + 100);
    EXPECT_TRUE(near) << "an onset at " << onset.TimeMs;
  }
  for (std::size_t i = 1; i < onsets.size(); ++i)
    EXPECT_LE(onsets[i - 1].TimeMs, onsets[i].TimeMs) << i;

  // The files share the progress of the whole: it never runs back, and it
  // reaches its end only with the last file.
  ASSERT_FALSE(percents.empty());
  for (std::size_t i = 1; i < percents.size(); ++i) EXPECT_LE(percents[i - 1], percents[i]) << i;
  EXPECT_GE(percents.back(), 99);
  EXPECT_LT(std::count_if(percents.begin(), percents.end(), [](int p) { return p >= 99; }), 3);

  // Cancelled, none: part of the event would match wrongly.
  std::atomic<bool> cancel{true};
  TProgress cancelled({}, &cancel);
  EXPECT_TRUE(EventOnsets(sources, QString(), cancelled).empty());
}

}  // namespace
