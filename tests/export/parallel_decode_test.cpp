// The video's photos decoded on several threads: the frames, their times
// and the report are those of a decode on one thread, and a cancel ends the
// export with the threads at work and nothing left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "Export.h"
#include "ExportFixtures.h"
#include "PhotoFixtures.h"

using namespace exporttest;
using exiftest::TempDir;
using testing::HasSubstr;

namespace {

constexpr int PhotoCount = 24;
constexpr std::int64_t SlideMs = 500;

// A photo larger than the frame, so that it decodes at a reduced DCT scale,
// with a pattern of its own.
QImage PatternPicture(int index) {
  QImage image(2400, 1600, QImage::Format_RGB888);
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      row[3 * x] = uchar((x * (index + 1) / 16) ^ (y / 8));
      row[3 * x + 1] = uchar(y / 7 + index * 9);
      row[3 * x + 2] = uchar((x + y) / (index + 3));
    }
  }
  return image;
}

// Each picture of a video, as a checksum of its three planes, and its time.
struct TFrames {
  std::vector<std::uint64_t> Sums;
  std::vector<std::int64_t> Ms;
};

TFrames ReadFrames(const std::string& path) {
  TFrames frames;
  ForEachVideoFrame(path, [&](const AVFrame* frame, const AVStream* stream) {
    std::uint64_t sum = 1469598103934665603u;  // FNV-1a
    for (int plane = 0; plane < 3; ++plane) {
      const int w = plane ? frame->width / 2 : frame->width;
      const int h = plane ? frame->height / 2 : frame->height;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          sum = (sum ^ frame->data[plane][y * frame->linesize[plane] + x]) * 1099511628211u;
    }
    frames.Sums.push_back(sum);
    frames.Ms.push_back(av_rescale_q(frame->pts, stream->time_base, {1, 1000}));
  });
  return frames;
}

// Photos of their own patterns, half a second apart, two of them damaged,
// over a WAV recording (so that the sound is encoded beside the pictures).
class ParallelExport : public testing::Test {
 protected:
  void SetUp() override {
    job.Recording = in.Write("event.wav", WavFile(PhotoCount * SlideMs + 300));
    for (int i = 0; i < PhotoCount; ++i) {
      const std::string name = "P" + std::to_string(100 + i) + ".JPG";
      const bool damaged = Damaged(i);
      const std::string bytes = damaged ? std::string("\xFF\xD8\xFF\xE0") + " damaged"
                                        : EncodeJpeg(PatternPicture(i), false, 85).toStdString();
      TExportPhoto photo;
      photo.Path = in.Write(name, bytes);
      photo.PositionMs = i * SlideMs;
      job.Photos.push_back(photo);
    }
  }
  static bool Damaged(int i) { return i == 5 || i == 17; }
  std::string Out(const std::string& name) const { return (out.Path / name).string(); }

  TempDir in, out;
  TExportJob job;
};

TEST_F(ParallelExport, FramesAndReportAreThoseOfADecodeOnOneThread) {
  struct TRun {
    TFrames Frames;
    std::vector<std::string> Problems;
  };
  auto run = [this](int workers) {
    TExportOptions options;
    options.VideoPath = Out("w" + std::to_string(workers) + ".mp4");
    options.VideoHeight = 720;
    options.DecodeWorkers = workers;
    const TExportReport report = RunExport(job, options);
    return TRun{ReadFrames(options.VideoPath), report.Problems};
  };
  const TRun serial = run(1);
  ASSERT_EQ(serial.Frames.Sums.size(), std::size_t(PhotoCount));
  // One picture per photo, a damaged one repeating the one before.
  for (int i = 1; i < PhotoCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(serial.Frames.Ms[i], i * SlideMs);
    if (Damaged(i))
      EXPECT_EQ(serial.Frames.Sums[i], serial.Frames.Sums[i - 1]);
    else
      EXPECT_NE(serial.Frames.Sums[i], serial.Frames.Sums[i - 1]);
  }
  ASSERT_EQ(serial.Problems.size(), 2u);
  EXPECT_THAT(serial.Problems[0], HasSubstr("P105.JPG"));
  EXPECT_THAT(serial.Problems[1], HasSubstr("P117.JPG"));

  for (const int workers : {2, 7}) {
    SCOPED_TRACE(std::to_string(workers) + " threads");
    const TRun parallel = run(workers);
    EXPECT_EQ(parallel.Frames.Sums, serial.Frames.Sums);
    EXPECT_EQ(parallel.Frames.Ms, serial.Frames.Ms);
    EXPECT_EQ(parallel.Problems, serial.Problems);
  }
}

// Cancelled while the threads decode and the sound encodes: the export ends
// soon, and neither the video nor its temporary file stays.
TEST_F(ParallelExport, ACancelWithThreadsAtWorkLeavesNothing) {
  for (const int workers : {1, 6}) {
    SCOPED_TRACE(std::to_string(workers) + " threads");
    TExportOptions options;
    options.VideoPath = Out("event.mp4");
    options.VideoHeight = 720;
    options.DecodeWorkers = workers;
    std::atomic<bool> cancel = false;
    int reached = 0;
    TProgress progress(
        [&](int percent, const std::string& stage) {
          reached = percent;
          if (stage == "video" && percent >= 30) cancel = true;
        },
        &cancel);
    EXPECT_THROW(RunExport(job, options, progress), TExportCancelled);
    EXPECT_LT(reached, 60);
    EXPECT_TRUE(std::filesystem::is_empty(out.Path));
  }
}

}  // namespace
