// One pass over a recording for several readers: decoded in parallel
// segments and stitched, it must hand on exactly what one decoder reading
// from the start gives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "MediaError.h"
#include "RecordingPass.h"
#include "Recordings.h"

namespace {

// Keeps what it is handed and checks that blocks follow each other.
class TCollect : public TRecordingSink {
 public:
  void Begin(int rate, int channels, std::int64_t length) override {
    ++Begun;
    Rate = rate;
    Channels = channels;
    Length = length;
  }
  void Take(std::int64_t first, const std::int16_t* samples, std::int64_t frames) override {
    EXPECT_EQ(Begun, 1);
    EXPECT_EQ(first, std::int64_t(Samples.size()) / Channels) << "a gap or an overlap";
    EXPECT_GT(frames, 0);
    Samples.insert(Samples.end(), samples, samples + frames * Channels);
    if (OnTake) OnTake(Samples.size() / std::size_t(Channels));
  }

  int Begun = 0;
  int Rate = 0;
  int Channels = 1;
  std::int64_t Length = 0;
  std::vector<std::int16_t> Samples;
  std::function<void(std::size_t frames)> OnTake;
};

std::vector<std::int16_t> DecodeFromStart(const std::string& path) {
  AudioDecoder decoder(path);
  return DecodeRest(decoder);
}

std::int64_t FirstDifference(const std::vector<std::int16_t>& a,
                             const std::vector<std::int16_t>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return std::int64_t(i);
  return a.size() == b.size() ? -1 : std::int64_t(n);
}

struct TPassCase {
  const char* File;
  // Decoded in segments, every one stitched in; or in one run, for codecs
  // whose decoder runs a noise generator over the whole stream.
  bool Segmented;
};

// One-second segments put a seam every second, on short recordings and on
// the 37 s sweeps, whose low-bitrate MP3 frames draw on the most bit
// reservoir.
const TPassCase PassCases[] = {
    {"pattern-44k-stereo.wav", true},
    {"pattern-8k-mono.wav", true},
    {"pattern-44k-stereo.flac", true},
    {"truncated.wav", true},
    {"cbr.mp3", true},
    {"vbr.mp3", true},
    {"vbr-noheader.mp3", true},
    {"vbr22-mono-noheader.mp3", true},
    {"sweep-q2.mp3", true},
    {"sweep-q7.mp3", true},
    {"sweep-q7-noxing.mp3", true},
    {"music.m4a", false},
    {"sweep.aac", false},
    {"music.opus", true},
    {"sweep.ogg", true},
    {"sweep-truncated.flac", true},
    {"sweep.ac3", false},
};

TEST(RecordingPass, SegmentsDecodedApartEqualOneDecodeFromTheStart) {
  for (const TPassCase& c : PassCases) {
    SCOPED_TRACE(c.File);
    const std::string path = Recording(c.File);
    const std::vector<std::int16_t> expected = DecodeFromStart(path);
    ASSERT_FALSE(expected.empty());
    for (int workers : {1, 3}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      TCollect sink;
      TProgress progress;
      TRecordingPassOptions options;
      options.Workers = workers;
      options.SegmentSeconds = 1;
      const TRecordingPassEnd end = RunRecordingPass(path, {&sink}, progress, options);
      EXPECT_TRUE(end.Complete);
      EXPECT_EQ(sink.Begun, 1);
      EXPECT_EQ(FirstDifference(sink.Samples, expected), -1)
          << sink.Samples.size() << " samples against " << expected.size();
      if (workers == 1 || !c.Segmented) {
        EXPECT_EQ(end.Segments, 0);
      } else {
        EXPECT_GT(end.Segments, 1);
        EXPECT_EQ(end.Stitched, end.Segments);
      }
    }
  }
}

TEST(RecordingPass, ASeamThatDoesNotJoinIsNotStitchedIn) {
  // AAC's noise bands differ after a seek by thousands of LSB on this file:
  // forced into segments, the check at the first seam must see it and the
  // rest come from one run.
  const std::string path = Recording("music.m4a");
  TCollect sink;
  TProgress progress;
  TRecordingPassOptions options;
  options.Workers = 3;
  options.SegmentSeconds = 1;
  options.SegmentAnyCodec = true;
  const TRecordingPassEnd end = RunRecordingPass(path, {&sink}, progress, options);
  EXPECT_TRUE(end.Complete);
  EXPECT_GT(end.Segments, 1);
  EXPECT_LT(end.Stitched, end.Segments);
  EXPECT_EQ(FirstDifference(sink.Samples, DecodeFromStart(path)), -1);
}

TEST(RecordingPass, EverySinkGetsEveryFrame) {
  const std::string path = Recording("sweep-q4.mp3");
  TCollect first, second;
  TProgress progress;
  TRecordingPassOptions options;
  options.Workers = 4;
  options.SegmentSeconds = 2;
  ASSERT_TRUE(RunRecordingPass(path, {&first, &second}, progress, options).Complete);
  EXPECT_EQ(first.Samples, second.Samples);
  EXPECT_EQ(FirstDifference(first.Samples, DecodeFromStart(path)), -1);
}

TEST(RecordingPass, ACancelStopsItWithAPrefixHandedOn) {
  const std::string path = Recording("sweep-q2.mp3");
  const std::vector<std::int16_t> expected = DecodeFromStart(path);
  for (int workers : {1, 3}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    std::atomic<bool> cancel = false;
    TProgress progress({}, &cancel);
    TCollect sink;
    // Cancelled a few seconds in, as the window does when another recording
    // is opened.
    sink.OnTake = [&](std::size_t frames) {
      if (frames >= 44100 * 5) cancel = true;
    };
    TRecordingPassOptions options;
    options.Workers = workers;
    options.SegmentSeconds = 1;
    const TRecordingPassEnd end = RunRecordingPass(path, {&sink}, progress, options);
    EXPECT_FALSE(end.Complete);
    ASSERT_LT(sink.Samples.size(), expected.size() / 2);
    EXPECT_TRUE(std::equal(sink.Samples.begin(), sink.Samples.end(), expected.begin()));
  }
}

TEST(RecordingPass, AnUnreadableFileThrowsAndACancelledPassReadsNothing) {
  TProgress progress;
  TCollect sink;
  EXPECT_THROW(RunRecordingPass(Recording("not-audio.mp3"), {&sink}, progress), MediaError);
  EXPECT_THROW(RunRecordingPass(Recording("empty.wav"), {&sink}, progress), MediaError);
  EXPECT_EQ(sink.Begun, 0);

  std::atomic<bool> cancel = true;
  TProgress cancelled({}, &cancel);
  EXPECT_FALSE(RunRecordingPass(Recording("cbr.mp3"), {&sink}, cancelled).Complete);
  EXPECT_EQ(sink.Begun, 0);
}

}  // namespace
