#pragma once

#include <cstdint>

// The sample a pattern recording holds at a frame and channel. Frame * 7 runs
// through every 16-bit value before it repeats, so a run of samples tells the
// frame it starts at: a seek that lands one frame off shows.
inline std::int16_t PatternSample(std::int64_t frame, int channel) {
  return std::int16_t(std::uint16_t((frame * 7 + channel * 1000) & 0xFFFF));
}
