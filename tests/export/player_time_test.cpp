// The export's times are the player's: a recording with clicks at known
// samples, in every format the player opens and as an Ogg file whose first
// granule position is damaged; photos synchronised at the clicks where the
// player's decoder hears them. The labels, the cues, the CSV and the video
// (its pictures against its sound) must put each photo at that position.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "Clicks.h"
#include "Export.h"
#include "ExportFixtures.h"
#include "Marks.h"

namespace {

using namespace exporttest;
using exiftest::TempDir;

constexpr int kRate = 44100;
constexpr int kLengthMs = 4000;
// The second one lies past 3 s, the end FFmpeg gives the damaged Ogg.
const std::vector<int> kClicksMs = {1500, 3300};

// The Ogg page CRC: polynomial 0x04C11DB7, not reflected, from 0.
std::uint32_t OggCrc(const std::string& page) {
  std::uint32_t crc = 0;
  for (const char c : page) {
    crc ^= std::uint32_t(std::uint8_t(c)) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The Ogg file with `frames` added to the granule position of its first
// audio page (the first with a position past 0) and the page's CRC made
// right again: damaged in meaning only.
std::string DamageFirstGranule(std::string ogg, std::int64_t frames) {
  for (std::size_t at = 0; at + 27 <= ogg.size();) {
    if (ogg.compare(at, 4, "OggS") != 0) throw std::runtime_error("not an Ogg page");
    const std::size_t segments = std::uint8_t(ogg[at + 26]);
    std::size_t size = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) size += std::uint8_t(ogg[at + 27 + i]);
    std::int64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | std::uint8_t(ogg[at + 6 + i]);
    if (granule > 0) {
      granule += frames;
      for (int i = 0; i < 8; ++i) ogg[at + 6 + i] = char(granule >> (8 * i));
      for (int i = 0; i < 4; ++i) ogg[at + 22 + i] = 0;
      const std::uint32_t crc = OggCrc(ogg.substr(at, size));
      for (int i = 0; i < 4; ++i) ogg[at + 22 + i] = char(crc >> (8 * i));
      return ogg;
    }
    at += size;
  }
  throw std::runtime_error("no audio page");
}

// Where the player's decoder hears each click, in ms, and its length in ms.
struct TPlayerTimes {
  std::vector<std::int64_t> ClicksMs;
  std::int64_t LengthMs = 0;
};

TPlayerTimes PlayerTimes(const std::string& path) {
  AudioDecoder decoder(path);
  std::vector<std::int16_t> all;
  std::vector<std::int16_t> chunk(std::size_t(4096 * decoder.channels()));
  for (std::int64_t got; (got = decoder.read(chunk.data(), 4096)) > 0;)
    all.insert(all.end(), chunk.begin(), chunk.begin() + got * decoder.channels());
  TPlayerTimes times;
  for (const std::int64_t onset : ClickOnsets(all, decoder.channels(), decoder.sampleRate() / 10))
    times.ClicksMs.push_back(FramesToMs(onset, decoder.sampleRate()));
  times.LengthMs = FramesToMs(decoder.lengthFrames(), decoder.sampleRate());
  return times;
}

struct TFormat {
  const char* Name;
  const char* Encode;  // ffmpeg's options for the file made from the WAV
  const char* Extension;
  std::int64_t DamageFrames;  // added to the first granule position
};

const TFormat kFormats[] = {
    {"wav", nullptr, "wav", 0},
    {"mp3", "-c:a libmp3lame -b:a 128k", "mp3", 0},
    {"flac", "-c:a flac", "flac", 0},
    {"vorbis", "-c:a libvorbis", "ogg", 0},
    {"opus", "-c:a libopus -b:a 96k", "opus", 0},
    {"aac", "-c:a aac -b:a 128k", "m4a", 0},
    {"vorbis_damaged", "-c:a libvorbis", "ogg", kRate},
    {"opus_damaged", "-c:a libopus -b:a 96k", "opus", 48000},
};

void PrintTo(const TFormat& format, std::ostream* out) {
  *out << format.Name;
}

class PlayerTime : public testing::TestWithParam<TFormat> {
 protected:
  void SetUp() override {
    const TFormat& format = GetParam();
    const std::string wav = (in.Path / "clicks.wav").string();
    ASSERT_TRUE(
        WriteWav(QString::fromStdString(wav), kRate, 1, ClickTrack(kRate, kLengthMs, kClicksMs)));
    recording = wav;
    if (format.Encode) {
      recording = (in.Path / (std::string("clicks.") + format.Extension)).string();
      RunFfmpeg("-i '" + wav + "' " + format.Encode + " '" + recording + "'");
    }
    if (format.DamageFrames)
      in.Write(std::string("clicks.") + format.Extension,
               DamageFirstGranule(ReadFile(recording), format.DamageFrames));
    photos = WriteDemo(in);
  }
  std::string Out(const std::string& name) const { return (out.Path / name).string(); }

  // A photo synchronised at each click, where the player hears it.
  TExportJob JobAt(const std::vector<std::int64_t>& positionsMs) const {
    TExportJob job;
    job.Recording = recording;
    for (std::size_t i = 0; i < positionsMs.size(); ++i) {
      TExportPhoto photo;
      photo.Path = photos[i].FileName;
      photo.PositionMs = positionsMs[i];
      job.Photos.push_back(photo);
    }
    return job;
  }

  TempDir in, out;
  std::string recording;
  std::vector<tpic> photos;
};

std::string Seconds(std::int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03d000", (long long)(ms / 1000), int(ms % 1000));
  return text;
}

TEST_P(PlayerTime, TheDamagedOrIntactFilePlaysItsClicksWhereTheWavHasThem) {
  // The player itself: whatever the container says, the sound is where it
  // was recorded (a damaged first granule once moved it by a second).
  const TPlayerTimes player = PlayerTimes(recording);
  ASSERT_EQ(player.ClicksMs.size(), kClicksMs.size());
  for (std::size_t i = 0; i < kClicksMs.size(); ++i)
    EXPECT_NEAR(player.ClicksMs[i], kClicksMs[i], 1) << i;
  EXPECT_NEAR(player.LengthMs, kLengthMs, 30);
}

TEST_P(PlayerTime, LabelsCuesAndCsvSayThePlayersPositionsAndLength) {
  const TPlayerTimes player = PlayerTimes(recording);
  ASSERT_EQ(player.ClicksMs.size(), kClicksMs.size());
  TExportOptions options;
  options.LabelsPath = Out("labels.txt");
  options.VttPath = Out("chapters.vtt");
  options.CsvPath = Out("photos.csv");
  RunExport(JobAt(player.ClicksMs), options);

  // Every photo inside the recording from its moment as the player counts
  // it, the last to the player's end.
  const std::vector<std::string> labels = Lines(ReadFile(options.LabelsPath));
  ASSERT_EQ(labels.size(), 2u);
  const std::string first = FileNameOf(photos[0].FileName);
  const std::string second = FileNameOf(photos[1].FileName);
  EXPECT_EQ(labels[0],
            Seconds(player.ClicksMs[0]) + '\t' + Seconds(player.ClicksMs[1]) + '\t' + first);
  EXPECT_EQ(labels[1],
            Seconds(player.ClicksMs[1]) + '\t' + Seconds(player.LengthMs) + '\t' + second);

  const std::string vtt = ReadFile(options.VttPath);
  EXPECT_THAT(vtt, testing::HasSubstr(VttTime(player.ClicksMs[1]) + " --> " +
                                      VttTime(player.LengthMs) + '\n' + second));

  const std::vector<std::string> csv = Lines(ReadFile(options.CsvPath));
  ASSERT_EQ(csv.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_THAT(csv[i + 1], testing::EndsWith("," + std::to_string(player.ClicksMs[i])));
}

TEST_P(PlayerTime, TheVideoShowsEachPhotoAgainstTheSoundWhereThePlayerHearsIt) {
  const TPlayerTimes player = PlayerTimes(recording);
  ASSERT_EQ(player.ClicksMs.size(), kClicksMs.size());
  // The first photo from a moment before the first click, so that each
  // click has a picture that starts with it.
  TExportOptions options;
  options.VideoPath = Out("video.mp4");
  options.VideoHeight = 720;
  RunExport(JobAt({500, player.ClicksMs[0], player.ClicksMs[1]}), options);

  const TVideoReading video = ReadVideo(options.VideoPath, 640, 360);
  EXPECT_THAT(video.FrameMs, testing::ElementsAre(0, player.ClicksMs[0], player.ClicksMs[1]));
  // The recording's chapter up to the first photo's, then one per photo.
  ASSERT_EQ(video.Chapters.size(), 4u);
  EXPECT_EQ(video.Chapters[0].EndMs, 500);
  EXPECT_EQ(video.Chapters[2].StartMs, player.ClicksMs[0]);
  EXPECT_EQ(video.Chapters[3].EndMs, player.LengthMs);

  // The video's sound, through the player's decoder: each click where its
  // picture starts. AAC (copied or encoded) smears an onset by a sample or
  // two; an encoder delay left in would be 20 ms and more.
  const TPlayerTimes inVideo = PlayerTimes(options.VideoPath);
  ASSERT_EQ(inVideo.ClicksMs.size(), kClicksMs.size());
  for (std::size_t i = 0; i < kClicksMs.size(); ++i)
    EXPECT_NEAR(inVideo.ClicksMs[i], player.ClicksMs[i], 2) << i;
  EXPECT_NEAR(inVideo.LengthMs, player.LengthMs, 50);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlayerTime, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<TFormat>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
