#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "MediaError.h"
#include "Pattern.h"
#include "Recordings.h"

namespace {

// How a decode after a seek must match the full decode.
enum class Match {
  Exact,
  // Opus rebuilds its state after a seek to within a unit of the last bit.
  WithinOneBit,
  // AAC fills noise bands from a generator a seek does not rewind: only the
  // tonal left channel (the sweep) can match, and it must, at no shift.
  TonalChannel,
};

struct RecordingCase {
  const char* file;
  int rate;
  int channels;
  // Frames of the source; -1 when the format adds its own (an MP3 without a
  // header keeps the encoder delay and padding).
  std::int64_t sourceFrames;
  bool pattern;  // lossless copy of the pattern
  Match match;
};

constexpr RecordingCase kRecordings[] = {
    {"pattern-44k-stereo.wav", 44100, 2, 132300, true, Match::Exact},
    {"pattern-8k-mono.wav", 8000, 1, 24000, true, Match::Exact},
    {"pattern-48k-stereo.wav", 48000, 2, 96000, true, Match::Exact},
    {"pattern-44k-stereo.flac", 44100, 2, 132300, true, Match::Exact},
    {"cbr.mp3", 44100, 2, 132300, false, Match::Exact},
    {"vbr.mp3", 44100, 2, 132300, false, Match::Exact},
    {"vbr-noheader.mp3", 44100, 2, -1, false, Match::Exact},
    {"vbr22-mono-noheader.mp3", 22050, 1, -1, false, Match::Exact},
    {"music.opus", 48000, 2, -1, false, Match::WithinOneBit},
    {"music.m4a", 44100, 2, -1, false, Match::TonalChannel},
};

void PrintTo(const RecordingCase& c, std::ostream* os) {
  *os << c.file;
}

// Relative squared error of the left channel of got against want from frame shift on.
double LeftError(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& want,
                 std::int64_t at, int channels) {
  double error = 0;
  double energy = 1;
  for (std::size_t i = 0; i < got.size(); i += std::size_t(channels)) {
    const std::int64_t j = at * channels + std::int64_t(i);
    if (j < 0 || j >= std::int64_t(want.size())) continue;
    const double d = double(got[i]) - want[std::size_t(j)];
    error += d * d;
    energy += double(want[std::size_t(j)]) * want[std::size_t(j)];
  }
  return error / energy;
}

::testing::AssertionResult Matches(const RecordingCase& c, const std::vector<std::int16_t>& got,
                                   const std::vector<std::int16_t>& reference,
                                   std::int64_t target) {
  const auto from = reference.begin() + target * c.channels;
  switch (c.match) {
    case Match::Exact:
      if (std::equal(got.begin(), got.end(), from)) return ::testing::AssertionSuccess();
      break;
    case Match::WithinOneBit:
      if (std::equal(got.begin(), got.end(), from,
                     [](std::int16_t a, std::int16_t b) { return std::abs(a - b) <= 1; }))
        return ::testing::AssertionSuccess();
      break;
    case Match::TonalChannel: {
      if (got.size() < std::size_t(2048 * c.channels)) {
        // Too short a tail to weigh shifts: the sweep's samples, within the
        // codec's own wobble (well under 1% of full scale).
        bool close = true;
        for (std::size_t i = 0; i < got.size(); i += std::size_t(c.channels))
          close = close && std::abs(got[i] - from[std::ptrdiff_t(i)]) <= 128;
        if (close) return ::testing::AssertionSuccess();
        break;
      }
      // A frame off makes the sweep differ by a few percent.
      const double here = LeftError(got, reference, target, c.channels);
      if (here < 1e-4 && LeftError(got, reference, target + 1, c.channels) > 100 * here &&
          LeftError(got, reference, target - 1, c.channels) > 100 * here)
        return ::testing::AssertionSuccess();
      break;
    }
  }
  return ::testing::AssertionFailure()
         << "decode after a seek to " << target << " differs from the full decode";
}

class DecoderOnRecording : public ::testing::TestWithParam<RecordingCase> {};

std::string CaseName(const ::testing::TestParamInfo<RecordingCase>& info) {
  std::string name = info.param.file;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
  return name;
}

TEST_P(DecoderOnRecording, LengthIsTheFullDecode) {
  const RecordingCase& c = GetParam();
  AudioDecoder decoder(Recording(c.file));
  EXPECT_EQ(decoder.sampleRate(), c.rate);
  EXPECT_EQ(decoder.channels(), c.channels);
  const std::vector<std::int16_t> all = DecodeRest(decoder);
  EXPECT_EQ(std::int64_t(all.size()) / c.channels, decoder.lengthFrames());
  if (c.sourceFrames >= 0) {
    EXPECT_EQ(decoder.lengthFrames(), c.sourceFrames);
  } else {
    // What the encoder adds is under three of its frames.
    EXPECT_GE(decoder.lengthFrames(), 3 * c.rate - 3 * 2048);
    EXPECT_LE(decoder.lengthFrames(), 3 * c.rate + 3 * 2048);
  }
  if (c.pattern) {
    ASSERT_EQ(std::int64_t(all.size()), c.sourceFrames * c.channels);
    for (std::int64_t f = 0; f < c.sourceFrames; ++f)
      for (int ch = 0; ch < c.channels; ++ch)
        ASSERT_EQ(all[f * c.channels + ch], PatternSample(f, ch)) << "frame " << f;
  }
}

TEST_P(DecoderOnRecording, SeekGivesWhatFullDecodeGivesThere) {
  const RecordingCase& c = GetParam();
  AudioDecoder full(Recording(c.file));
  const std::vector<std::int16_t> reference = DecodeRest(full);
  const std::int64_t length = full.lengthFrames();

  AudioDecoder decoder(Recording(c.file));
  // Forward and backward, near both ends, on and off packet edges.
  const std::int64_t targets[] = {
      length / 2,   1,      length - 1, 1152 * 3,      length / 3 + 7, 0,
      length - 577, length, 9217,       length / 2 - 1};
  for (std::int64_t target : targets) {
    decoder.seek(target);
    EXPECT_EQ(decoder.nextFrame(), target);
    const std::vector<std::int16_t> rest = DecodeRest(decoder);
    ASSERT_EQ(std::int64_t(rest.size()), (length - target) * c.channels) << "seek to " << target;
    EXPECT_TRUE(Matches(c, rest, reference, target));
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, DecoderOnRecording, ::testing::ValuesIn(kRecordings),
                         CaseName);

TEST(AudioDecoder, SeekAfterPartialReadAndAgainToTheSameFrame) {
  AudioDecoder decoder(Recording("pattern-44k-stereo.wav"));
  std::vector<std::int16_t> buffer(2 * 100);
  ASSERT_EQ(decoder.read(buffer.data(), 100), 100);
  decoder.seek(50000);
  decoder.seek(50000);
  ASSERT_EQ(decoder.read(buffer.data(), 100), 100);
  for (int f = 0; f < 100; ++f) ASSERT_EQ(buffer[2 * f + 1], PatternSample(50000 + f, 1));
}

TEST(AudioDecoder, SeekOutsideTheRecordingIsClamped) {
  AudioDecoder decoder(Recording("pattern-8k-mono.wav"));
  decoder.seek(-5);
  EXPECT_EQ(decoder.nextFrame(), 0);
  decoder.seek(decoder.lengthFrames() + 100);
  EXPECT_EQ(decoder.nextFrame(), decoder.lengthFrames());
  std::int16_t sample = 0;
  EXPECT_EQ(decoder.read(&sample, 1), 0);
  EXPECT_TRUE(decoder.atEnd());
}

TEST(AudioDecoder, TruncatedWavIsMeasuredByWhatItHolds) {
  AudioDecoder decoder(Recording("truncated.wav"));
  // 200044 bytes less the 44-byte header, four bytes a frame.
  EXPECT_EQ(decoder.lengthFrames(), 50000);
  EXPECT_EQ(std::int64_t(DecodeRest(decoder).size()), 2 * 50000);
}

// A VBR MP3 with a run of garbage in the middle and its last frame cut short,
// written next to the recordings.
std::string DamagedMp3() {
  const std::string path = Recording("damaged-by-test.mp3");
  std::ifstream in(Recording("vbr-noheader.mp3"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint32_t noise = 0x12345678;
  for (std::size_t i = bytes.size() * 2 / 5; i < bytes.size() * 2 / 5 + 3000; ++i) {
    noise = noise * 1664525 + 1013904223;
    bytes[i] = char(noise >> 24);
  }
  bytes.resize(bytes.size() - 200);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(AudioDecoder, DamagedMp3DecodesToItsLengthAndSeeksPastTheDamage) {
  const std::string path = DamagedMp3();
  AudioDecoder full(path);
  const std::vector<std::int16_t> all = DecodeRest(full);
  EXPECT_EQ(std::int64_t(all.size()) / 2, full.lengthFrames());
  EXPECT_GT(full.lengthFrames(), 2 * 44100);

  AudioDecoder decoder(path);
  for (std::int64_t target :
       {full.lengthFrames() - 30000, full.lengthFrames() * 2 / 5 + 500, std::int64_t(44100)}) {
    decoder.seek(target);
    const std::vector<std::int16_t> rest = DecodeRest(decoder);
    ASSERT_EQ(std::int64_t(rest.size()), (full.lengthFrames() - target) * 2);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + target * 2)) << target;
  }
}

struct BadFile {
  const char* file;
  const char* text;
};

TEST(AudioDecoder, FilesThatCannotOpenThrowTheDecodersText) {
  const BadFile cases[] = {
      {"missing.wav", "No such file or directory"},
      {"not-audio.mp3", nullptr},
      {"empty.wav", nullptr},
  };
  for (const BadFile& c : cases) {
    try {
      AudioDecoder decoder(Recording(c.file));
      ADD_FAILURE() << c.file << " opened";
    } catch (const MediaError& e) {
      if (c.text)
        EXPECT_STREQ(e.what(), c.text) << c.file;
      else
        EXPECT_STRNE(e.what(), "") << c.file;
    }
  }
}

}  // namespace
