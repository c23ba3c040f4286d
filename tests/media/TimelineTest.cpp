// An event's recordings on one time: the parts of a split take found and
// joined sample-exact (WAV) and gaplessly (MP3), recordings placed by their
// clocks with the gaps between them as silence, mixed rates resampled, and
// what is wrong with a recording named while the rest is kept.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "BroadcastWav.h"
#include "MediaError.h"
#include "Pattern.h"
#include "Recordings.h"
#include "TimelineReader.h"

namespace {

const std::vector<std::string> kTake = {Recording("take/ZOOM0001.WAV"),
                                        Recording("take/ZOOM0001_0001.WAV"),
                                        Recording("take/ZOOM0001_0002.WAV")};

std::vector<std::int16_t> ReadAll(TPcmSource& source, std::int64_t frames) {
  std::vector<std::int16_t> all(std::size_t(frames * source.channels()));
  std::int64_t done = 0;
  const std::int64_t sizes[] = {1, 333, 4096, 17, 1152, 9999};
  for (int i = 0; done < frames; ++i) {
    const std::int64_t got =
        source.read(all.data() + done * source.channels(), std::min(sizes[i % 6], frames - done));
    if (got == 0) break;
    done += got;
  }
  all.resize(std::size_t(done * source.channels()));
  return all;
}

// A Broadcast WAV at 8 kHz mono whose every sample is `value`.
std::string WriteBwf(const QTemporaryDir& dir, const char* name, int ms, const char* time,
                     std::int16_t value) {
  QByteArray bytes = BroadcastWav(ms, "2024-06-15", time);
  const qsizetype data = bytes.size() - qsizetype(ms) * 8 * 2;
  for (qsizetype i = data; i + 1 < bytes.size(); i += 2) {
    bytes[i] = char(value & 0xFF);
    bytes[i + 1] = char(value >> 8 & 0xFF);
  }
  const QString path = dir.filePath(QString::fromLatin1(name));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path.toStdString();
}

bool Mentions(const std::vector<std::string>& problems, const std::string& what) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const std::string& p) { return p.find(what) != std::string::npos; });
}

TEST(Takes, PartsAreFoundFromAnyOneAndMissingOnesNamed) {
  for (const std::string& file : kTake) {
    const TTakeParts parts = FindTakeParts(file);
    EXPECT_EQ(parts.Files, kTake) << file;
    EXPECT_TRUE(parts.Missing.empty());
  }
  const TTakeParts gap = FindTakeParts(Recording("take-gap/ZOOM0001.WAV"));
  EXPECT_EQ(gap.Files.size(), 2u);
  ASSERT_EQ(gap.Missing.size(), 1u);
  EXPECT_EQ(std::filesystem::path(gap.Missing[0]).filename(), "ZOOM0001_0001.WAV");
  // A take numbered from 1 misses no bare first part.
  const TTakeParts mp3 = FindTakeParts(Recording("mp3take/TAKE_0002.MP3"));
  EXPECT_EQ(mp3.Files.size(), 3u);
  EXPECT_TRUE(mp3.Missing.empty());

  struct {
    const char *previous, *next;
    bool follows;
  } const cases[] = {
      {"/a/ZOOM0001.WAV", "/a/ZOOM0001_0001.WAV", true},
      {"/a/ZOOM0001_0001.WAV", "/a/ZOOM0001_0002.WAV", true},
      {"/a/TAKE_0001.WAV", "/a/TAKE_0002.WAV", true},
      {"/a/take_0009.wav", "/a/take_0010.WAV", true},
      // Zoom numbers its takes, not their parts, without the underscore.
      {"/a/ZOOM0001.WAV", "/a/ZOOM0002.WAV", false},
      {"/a/TAKE_0001.WAV", "/a/TAKE_0003.WAV", false},
      {"/a/TAKE_0002.WAV", "/a/TAKE_0001.WAV", false},
      {"/a/TAKE_0001.WAV", "/a/TAKE_0002.MP3", false},
      {"/a/TAKE_0001.WAV", "/b/TAKE_0002.WAV", false},
      {"/a/TAKE_0001.WAV", "/a/OTHER_0002.WAV", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FollowsInTake(c.previous, c.next), c.follows) << c.previous << " " << c.next;
}

TEST(Timeline, WavPartsJoinSampleExact) {
  const TOpenedTimeline opened = OpenTimeline(kTake);
  EXPECT_TRUE(opened.Problems.empty());
  ASSERT_EQ(opened.Timeline.Recordings.size(), 1u);
  EXPECT_EQ(opened.Timeline.Recordings[0].Files, kTake);
  TTimelineReader reader(opened.Timeline);
  ASSERT_EQ(reader.sampleRate(), 44100);
  ASSERT_EQ(reader.channels(), 2);
  ASSERT_EQ(reader.lengthFrames(), 150001);
  const std::vector<std::int16_t> all = ReadAll(reader, reader.lengthFrames() + 10);
  ASSERT_EQ(all.size(), 150001u * 2);
  std::int64_t wrong = 0;
  for (std::int64_t f = 0; f < 150001; ++f)
    for (int c = 0; c < 2; ++c) wrong += all[std::size_t(f * 2 + c)] != PatternSample(f, c);
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(reader.atEnd());
}

TEST(Timeline, SeeksAcrossJoinsAreExact) {
  TTimelineReader reader(OpenTimeline(kTake).Timeline);
  // Either side of both joins, backwards and forwards, and the very end.
  const std::int64_t targets[] = {90001, 40000, 39990, 90000, 0, 149995, 40001, 89999, 150001};
  for (const std::int64_t target : targets) {
    reader.seek(target);
    ASSERT_EQ(reader.nextFrame(), target);
    std::int16_t samples[2 * 20] = {};
    const std::int64_t got = reader.read(samples, 20);
    ASSERT_EQ(got, std::min<std::int64_t>(20, 150001 - target)) << target;
    for (std::int64_t f = 0; f < got; ++f)
      for (int c = 0; c < 2; ++c)
        ASSERT_EQ(samples[f * 2 + c], PatternSample(target + f, c)) << target << "+" << f;
  }
}

std::vector<std::string> Mp3Take(const std::string& folder) {
  return {Recording(folder + "/TAKE_0001.MP3"), Recording(folder + "/TAKE_0002.MP3"),
          Recording(folder + "/TAKE_0003.MP3")};
}

TEST(Timeline, Mp3PartsJoinGaplessly) {
  AudioDecoder whole(Recording("tone-whole.mp3"));
  ASSERT_EQ(whole.lengthFrames(), 264600);
  const std::vector<std::int16_t> reference = DecodeRest(whole);
  // A frame off at a join, or a lost or doubled granule, differs by hundreds
  // at this tone's slope. Cut from one stream, the parts decode as the whole
  // does. Encoded each on its own, every part starts its encoder afresh: a
  // few ms of codec noise at each join, and beside them the encodes agree.
  struct {
    const char* folder;
    std::vector<std::int64_t> joins;
    int tolerance;
  } const cases[] = {
      {"mp3split", {}, 2},
      {"mp3take", {88201, 178201}, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const TOpenedTimeline opened = OpenTimeline(Mp3Take(c.folder));
    ASSERT_EQ(opened.Timeline.Recordings.size(), 1u);
    TTimelineReader reader(opened.Timeline);
    // Every encoder delay and padding trimmed: as long as the tone.
    ASSERT_EQ(reader.lengthFrames(), whole.lengthFrames());
    const std::vector<std::int16_t> joined = ReadAll(reader, reader.lengthFrames());
    ASSERT_EQ(joined.size(), reference.size());
    int worst = 0;
    std::int64_t worstAt = 0;
    for (std::size_t i = 0; i < joined.size(); ++i) {
      const std::int64_t frame = std::int64_t(i / 2);
      if (std::any_of(c.joins.begin(), c.joins.end(),
                      [&](std::int64_t join) { return std::abs(frame - join) < 1152; }))
        continue;
      const int diff = std::abs(int(joined[i]) - int(reference[i]));
      if (diff > worst) worst = diff, worstAt = frame;
    }
    EXPECT_LE(worst, c.tolerance) << "at frame " << worstAt;
    // Seeks into the second and third parts give what a read through gives.
    for (const std::int64_t target : {88201 - 5, 178201 + 3, 86400, 172800 + 1, 100000}) {
      reader.seek(target);
      std::int16_t samples[2 * 64];
      ASSERT_EQ(reader.read(samples, 64), 64);
      for (int i = 0; i < 128; ++i)
        ASSERT_EQ(samples[i], joined[std::size_t(target * 2 + i)]) << target << "+" << i / 2;
    }
  }
}

TEST(Timeline, BroadcastWavsPlacedByTheirClocksWithTheGapSilent) {
  QTemporaryDir dir;
  const std::string a = WriteBwf(dir, "a.wav", 1000, "10:00:00", 1000);
  const std::string b = WriteBwf(dir, "b.wav", 1000, "10:00:05", -2000);
  // The order given does not matter: the clocks do, the earliest at 0.
  for (const auto& order : {std::vector{a, b}, std::vector{b, a}}) {
    const TOpenedTimeline opened = OpenTimeline(order);
    EXPECT_TRUE(opened.Problems.empty());
    ASSERT_EQ(opened.Timeline.Recordings.size(), 2u);
    TTimelineReader reader(opened.Timeline);
    ASSERT_EQ(reader.sampleRate(), 8000);
    ASSERT_EQ(reader.lengthFrames(), 6 * 8000);
    const std::vector<std::int16_t> all = ReadAll(reader, reader.lengthFrames());
    ASSERT_EQ(all.size(), 48000u);
    EXPECT_EQ(std::count(all.begin(), all.begin() + 8000, 1000), 8000);
    EXPECT_EQ(std::count(all.begin() + 8000, all.begin() + 40000, 0), 32000);
    EXPECT_EQ(std::count(all.begin() + 40000, all.end(), -2000), 8000);
    EXPECT_EQ(reader.nextRecordingStart(100), 40000);
    EXPECT_EQ(reader.nextRecordingStart(40000), 48000);
  }
}

TEST(Timeline, OverlappingClocksPlayTheLaterAndNameTheOverlap) {
  QTemporaryDir dir;
  const std::string a = WriteBwf(dir, "first.wav", 3000, "10:00:00", 1000);
  const std::string b = WriteBwf(dir, "second.wav", 1000, "10:00:01", 3000);
  const TOpenedTimeline opened = OpenTimeline({a, b});
  ASSERT_EQ(opened.Timeline.Recordings.size(), 2u);
  EXPECT_EQ(opened.Timeline.Recordings[1].StartMs, 1000);
  EXPECT_TRUE(Mentions(opened.Problems, "overlap by 1000 ms; second.wav plays there"));
  TTimelineReader reader(opened.Timeline);
  ASSERT_EQ(reader.lengthFrames(), 24000);
  const std::vector<std::int16_t> all = ReadAll(reader, 24000);
  ASSERT_EQ(all.size(), 24000u);
  EXPECT_EQ(all[7999], 1000);
  EXPECT_EQ(all[8000], 3000);
  EXPECT_EQ(all[15999], 3000);
  // The first goes on where the second has ended, at its own place.
  EXPECT_EQ(all[16000], 1000);
  EXPECT_EQ(std::count(all.begin(), all.end(), 1000), 16000);
}

TEST(Timeline, MixedRatesAndChannelsAreResampledToOne) {
  QTemporaryDir dir;
  const std::string low = WriteBwf(dir, "low.wav", 2000, "10:00:00", 1200);
  // The pattern carries no clock, so the 8 kHz one, the first with a clock,
  // follows it end to end.
  const TOpenedTimeline opened = OpenTimeline({Recording("pattern-44k-stereo.wav"), low});
  ASSERT_EQ(opened.Timeline.Recordings.size(), 2u);
  EXPECT_EQ(opened.Timeline.Recordings[1].StartMs, 3000);
  TTimelineReader reader(opened.Timeline);
  ASSERT_EQ(reader.sampleRate(), 44100);
  ASSERT_EQ(reader.channels(), 2);
  ASSERT_EQ(reader.lengthFrames(), 132300 + 88200);
  const std::vector<std::int16_t> all = ReadAll(reader, reader.lengthFrames());
  ASSERT_EQ(all.size(), std::size_t(reader.lengthFrames() * 2));
  for (std::int64_t f = 0; f < 132300; f += 997)
    ASSERT_EQ(all[std::size_t(f * 2 + 1)], PatternSample(f, 1)) << f;
  // The mono 8 kHz one on both channels, at its level away from its edges.
  for (std::int64_t f = 132300 + 2000; f < 132300 + 86000; f += 101)
    for (int c = 0; c < 2; ++c) ASSERT_NEAR(all[std::size_t(f * 2 + c)], 1200, 4) << f;
  // A seek into the resampled one lands at the same level.
  reader.seek(132300 + 44100);
  std::int16_t samples[2 * 8];
  ASSERT_EQ(reader.read(samples, 8), 8);
  for (const std::int16_t s : samples) EXPECT_NEAR(s, 1200, 4);
}

TEST(Timeline, BadRecordingsAreNamedAndTheRestKept) {
  // A part of the take lost: the two left are placed on their own, end to end.
  const TOpenedTimeline gap =
      OpenTimeline({Recording("take-gap/ZOOM0001.WAV"), Recording("take-gap/ZOOM0001_0002.WAV")});
  ASSERT_EQ(gap.Timeline.Recordings.size(), 2u);
  EXPECT_TRUE(Mentions(gap.Problems, "ZOOM0001_0001.WAV of the take is missing"));
  EXPECT_EQ(gap.Timeline.Recordings[1].StartMs, 908);  // 40001 frames, rounded up

  // One that cannot be read among others: named, the others joined as before.
  const TOpenedTimeline broken = OpenTimeline(
      {kTake[0], Recording("not-audio.mp3"), kTake[1], Recording("missing.wav"), kTake[2]});
  EXPECT_TRUE(Mentions(broken.Problems, "not-audio.mp3: cannot be read"));
  EXPECT_TRUE(Mentions(broken.Problems, "missing.wav: cannot be read"));
  ASSERT_EQ(broken.Timeline.Recordings.size(), 1u);
  EXPECT_EQ(broken.Timeline.Recordings[0].Files, kTake);

  // A file gone between placing and reading: the reader names it.
  TRecordingTimeline gone{{{{kTake[0]}, 0}, {{Recording("missing.wav")}, 5000}}};
  try {
    TTimelineReader reader(gone);
    FAIL() << "opened a missing file";
  } catch (const MediaError& error) {
    EXPECT_NE(std::string(error.what()).find("missing.wav"), std::string::npos);
  }
}

}  // namespace
