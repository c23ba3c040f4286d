// The export of an event of several recordings: a take split in three parts
// and two recordings placed by their clocks with a gap, each through the
// library and the command-line tool. The video's sound must carry every
// click of the original at its event time, the gaps silent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QFile>
#include <cstdint>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "BroadcastWav.h"
#include "Clicks.h"
#include "Export.h"
#include "ExportFixtures.h"

namespace {

using namespace exporttest;
using exiftest::TempDir;

// The clicks the player's decoder hears in `path`, in ms, and its length.
struct THeard {
  std::vector<std::int64_t> ClicksMs;
  std::int64_t LengthMs = 0;
};

THeard Heard(const std::string& path) {
  AudioDecoder decoder(path);
  std::vector<std::int16_t> all;
  std::vector<std::int16_t> chunk(std::size_t(4096 * decoder.channels()));
  for (std::int64_t got; (got = decoder.read(chunk.data(), 4096)) > 0;)
    all.insert(all.end(), chunk.begin(), chunk.begin() + got * decoder.channels());
  THeard heard;
  for (const std::int64_t onset : ClickOnsets(all, decoder.channels(), decoder.sampleRate() / 10))
    heard.ClicksMs.push_back(FramesToMs(onset, decoder.sampleRate()));
  heard.LengthMs = FramesToMs(decoder.lengthFrames(), decoder.sampleRate());
  return heard;
}

void ExpectClicksAt(const THeard& heard, const std::vector<int>& clicksMs) {
  ASSERT_EQ(heard.ClicksMs.size(), clicksMs.size());
  // AAC smears an onset by a sample or two; a part lost or doubled at a
  // join, or a gap closed, moves every later click by far more.
  for (std::size_t i = 0; i < clicksMs.size(); ++i)
    EXPECT_NEAR(heard.ClicksMs[i], clicksMs[i], 2) << i;
}

// A Broadcast WAV at 8 kHz starting at `time` with clicks at `clicksMs`.
void WriteBwf(const std::string& path, int ms, const char* time, const std::vector<int>& clicksMs) {
  QByteArray bytes = BroadcastWav(ms, "2024-06-15", time);
  const std::vector<std::int16_t> clicks = ClickTrack(8000, ms, clicksMs);
  const qsizetype data = bytes.size() - qsizetype(clicks.size()) * 2;
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    bytes[data + qsizetype(2 * i)] = char(clicks[i] & 0xFF);
    bytes[data + qsizetype(2 * i + 1)] = char(clicks[i] >> 8 & 0xFF);
  }
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

class SeveralRecordings : public testing::Test {
 protected:
  void SetUp() override { photos = WriteDemo(in); }
  std::string Out(const std::string& name) const { return (out.Path / name).string(); }
  TempDir in, out;
  std::vector<tpic> photos;
};

TEST_F(SeveralRecordings, ThePartsOfATakeCarryEveryClickOfTheOriginalAtItsTime) {
  constexpr int kRate = 44100;
  // One click across the first join (frame 60001), one just after the second.
  const std::vector<int> clicksMs = {400, 1358, 2500, 3402, 5600};
  const std::vector<std::int16_t> whole = ClickTrack(kRate, 6000, clicksMs);
  const std::vector<std::size_t> cuts = {0, 60001, 150000, whole.size()};
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < 3; ++i) {
    parts.push_back(in.Path /
                    (i == 0 ? "ZOOM0001.WAV" : "ZOOM0001_000" + std::to_string(i) + ".WAV"));
    ASSERT_TRUE(WriteWav(
        QString::fromStdString(parts.back()), kRate, 1,
        {whole.begin() + std::ptrdiff_t(cuts[i]), whole.begin() + std::ptrdiff_t(cuts[i + 1])}));
  }
  TExportJob job;
  job.Recording = parts[0];
  job.Timeline.Recordings = {{parts, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    TExportPhoto photo;
    photo.Path = photos[i].FileName;
    photo.PositionMs = clicksMs[i + 1];
    job.Photos.push_back(photo);
  }
  TExportOptions options;
  options.VideoPath = Out("take.mp4");
  options.VideoHeight = 720;
  options.LabelsPath = Out("take.txt");
  RunExport(job, options);

  const THeard heard = Heard(options.VideoPath);
  ExpectClicksAt(heard, clicksMs);
  EXPECT_NEAR(heard.LengthMs, 6000, 50);
  const TVideoReading video = ReadVideo(options.VideoPath, 640, 360);
  // The first photo from the start, each after it from its click.
  EXPECT_THAT(video.FrameMs, testing::ElementsAre(0, 2500, 3402));
  // The last photo's label runs to the end of the whole take.
  EXPECT_THAT(ReadFile(options.LabelsPath), testing::HasSubstr("3.402000\t6.000000\t"));
}

TEST_F(SeveralRecordings, TheToolPlacesRecordingsByTheirClocksWithTheGapSilent) {
  // The second starts 6 s after the first, which lasts 2 s: 4 s of silence.
  WriteBwf((in.Path / "first.wav").string(), 2000, "10:00:00", {500, 1500});
  WriteBwf((in.Path / "second.wav").string(), 2000, "10:00:06", {1000});
  in.Write("broken.wav", "not a recording");
  const std::string sync = std::string(" --sync ") + DemoPhotos[0].FileName + "=7";
  std::string photoList;
  for (const TDemoPhoto& photo : DemoPhotos) photoList += std::string(" ") + photo.FileName;
  std::string errors;
  ASSERT_EQ(RunTool(in,
                    "--recording second.wav --recording broken.wav --recording first.wav" + sync +
                        photoList + " --video '" + Out("day.mp4") + "' --size 720 --csv '" +
                        Out("day.csv") + "'",
                    errors),
            0)
      << errors;
  // The one that cannot be read is named; the others still make the event.
  EXPECT_THAT(errors, testing::HasSubstr("broken.wav: cannot be read"));
  const THeard heard = Heard(Out("day.mp4"));
  ExpectClicksAt(heard, {500, 1500, 7000});
  // Within an AAC frame (1024 samples, 128 ms at 8 kHz) of the event's end.
  EXPECT_NEAR(heard.LengthMs, 8000, 128);
  // The synchronised photo at 7 s of the event's time, in the second recording.
  EXPECT_THAT(ReadFile(Out("day.csv")), testing::HasSubstr(",7000\n"));
}

}  // namespace
