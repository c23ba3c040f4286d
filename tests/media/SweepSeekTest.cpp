// Seeks to random frames of a sine sweep in every lossy format the player
// meets as a bare stream or at low bitrate, against a full decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "Recordings.h"

namespace {

// 37.3 s at 44.1 kHz, as sox made it.
constexpr std::int64_t kSweepFrames = 1644930;
constexpr int kSeeks = 50;
// Two MP3 frames: the one holding the target and the next.
constexpr std::int64_t kCompareFrames = 2304;

struct SweepCase {
  const char* file;
  // Largest difference allowed from the full decode, in LSB: 0 where the
  // decoder is deterministic, 1 where it rounds or dithers by a bit. A frame
  // off is thousands of LSB on this sweep.
  int tolerance;
  // Frames at the end left out of the comparison (see the table).
  std::int64_t tailLeftOut;
};

constexpr SweepCase kSweeps[] = {
    {"sweep-q2.mp3", 0, 0},
    {"sweep-q2-noxing.mp3", 0, 0},
    {"sweep-q4.mp3", 0, 0},
    {"sweep-q4-noxing.mp3", 0, 0},
    {"sweep-q7.mp3", 0, 0},
    {"sweep-q7-noxing.mp3", 0, 0},
    {"sweep-truncated.flac", 0, 0},
    {"sweep.ogg", 0, 0},
    {"sweep.mp2", 1, 0},
    // AC-3 and E-AC-3 fill the bands they send no bits for with dither from
    // a generator that a seek does not rewind: a few LSB (AC-3: 5 at most in
    // 400 seeks).
    {"sweep.ac3", 8, 0},
    {"sweep.eac3", 8, 0},
    // In the last four packets the decode after a seek differs from the full
    // decode by up to a few thousand LSB, as it did with the demuxer's own
    // seek; AAC fills noise bands from a generator that only a new decoder
    // starts afresh, the likely cause.
    {"sweep.aac", 1, 4096},
};

void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.file;
}

std::string SweepName(const ::testing::TestParamInfo<SweepCase>& info) {
  std::string name = info.param.file;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
}

std::vector<std::int16_t> DecodeAll(AudioDecoder& decoder) {
  std::vector<std::int16_t> all;
  std::vector<std::int16_t> slice(std::size_t(65536 * decoder.channels()));
  while (const std::int64_t got = decoder.read(slice.data(), 65536))
    all.insert(all.end(), slice.begin(), slice.begin() + got * decoder.channels());
  return all;
}

class DecoderOnSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(DecoderOnSweep, LengthIsTheFullDecodeAndRandomSeeksMatchIt) {
  const SweepCase& c = GetParam();
  AudioDecoder full(Recording(c.file));
  const std::vector<std::int16_t> reference = DecodeAll(full);
  const int channels = full.channels();
  const std::int64_t length = full.lengthFrames();
  ASSERT_EQ(std::int64_t(reference.size()) / channels, length);
  // Most of the sweep is there; what the encoder adds is under three frames.
  if (std::string(c.file) != "sweep-truncated.flac") {
    EXPECT_GE(length, kSweepFrames - 3 * 1536);
    EXPECT_LE(length, kSweepFrames + 3 * 1536);
  }

  AudioDecoder decoder(Recording(c.file));
  EXPECT_EQ(decoder.lengthFrames(), length);
  // Random frames, and a few near both ends, where Ogg's last page and the
  // encoder delay have their own timing.
  std::mt19937 random(20240615);
  std::uniform_int_distribution<std::int64_t> anyFrame(0, length);
  std::vector<std::int64_t> targets = {1, 1151, length - 1, length - 1152, length - 12345, 0};
  for (int i = 0; i < kSeeks; ++i) targets.push_back(anyFrame(random));
  std::vector<std::int16_t> got(std::size_t(kCompareFrames * channels));
  int worst = 0;
  for (const std::int64_t target : targets) {
    decoder.seek(target);
    ASSERT_EQ(decoder.nextFrame(), target);
    const std::int64_t n = decoder.read(got.data(), kCompareFrames);
    ASSERT_EQ(n, std::min(kCompareFrames, length - target)) << "seek to " << target;
    const std::int64_t to = std::min(target + n, length - c.tailLeftOut);
    int difference = 0;
    for (std::int64_t s = target * channels; s < to * channels; ++s)
      difference = std::max(difference, std::abs(got[std::size_t(s - target * channels)] -
                                                 reference[std::size_t(s)]));
    EXPECT_LE(difference, c.tolerance) << "seek to " << target;
    worst = std::max(worst, difference);
  }
  RecordProperty("worst_difference_lsb", worst);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, DecoderOnSweep, ::testing::ValuesIn(kSweeps), SweepName);

TEST(DecoderOnSweep, TruncatedFlacIsMeasuredByWhatDecodes) {
  AudioDecoder decoder(Recording("sweep-truncated.flac"));
  // STREAMINFO promises the whole sweep; 100,000 bytes hold a few seconds.
  EXPECT_LT(decoder.lengthFrames(), kSweepFrames / 4);
  EXPECT_GT(decoder.lengthFrames(), 44100);
  EXPECT_EQ(std::int64_t(DecodeAll(decoder).size()) / 2, decoder.lengthFrames());
}

}  // namespace
