// Writes a 16-bit PCM WAV file of the pattern: make_pattern_wav <out> <rate> <channels> <frames>.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Pattern.h"

namespace {
// Builds the whole file in memory before opening the output. The low byte goes first whatever the
// host's byte order, as WAV needs: 0x1234 is stored as 34 12.
void Put16(std::vector<unsigned char>& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8 & 0xFF);
}
void Put32(std::vector<unsigned char>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s out.wav rate channels frames\n", argv[0]);
    return 2;
  }
  const std::uint32_t rate = std::strtoul(argv[2], nullptr, 10);
  const std::uint32_t channels = std::strtoul(argv[3], nullptr, 10);
  const std::int64_t frames = std::strtoll(argv[4], nullptr, 10);
  const std::uint32_t dataBytes = std::uint32_t(frames * channels * 2);
  std::vector<unsigned char> b;
  for (char c : {'R', 'I', 'F', 'F'}) b.push_back(c);
  // Counts all bytes after this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data chunk's
  // header, then the samples.
  Put32(b, 36 + dataBytes);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) b.push_back(c);
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, channels);
  Put32(b, rate);
  // Bytes per second: 48000 Hz in stereo gives 192000.
  Put32(b, rate * channels * 2);
  Put16(b, channels * 2);
  Put16(b, 16);
  for (char c : {'d', 'a', 't', 'a'}) b.push_back(c);
  Put32(b, dataBytes);
  // Samples are interleaved, so a frame's channels stay together.
  for (std::int64_t f = 0; f < frames; ++f)
    for (std::uint32_t c = 0; c < channels; ++c) Put16(b, std::uint16_t(PatternSample(f, int(c))));
  std::FILE* out = std::fopen(argv[1], "wb");
  // fclose is checked too, since buffered bytes may fail to reach the disk only then.
  if (!out || std::fwrite(b.data(), 1, b.size(), out) != b.size() || std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
