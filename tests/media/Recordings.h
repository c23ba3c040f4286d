#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AudioDecoder.h"

// The recordings that make-recordings.sh made at build time.
inline std::string Recording(const std::string& name) {
  return std::string(CHRONOLUX_RECORDINGS) + "/" + name;
}

// Every sample from the decoder's current frame to the end, read in uneven
// slices so that slice edges fall everywhere.
inline std::vector<std::int16_t> DecodeRest(AudioDecoder& decoder) {
  std::vector<std::int16_t> all;
  std::vector<std::int16_t> slice;
  const std::int64_t sizes[] = {1, 333, 4096, 17, 1152, 9999};
  for (int i = 0;; ++i) {
    const std::int64_t want = sizes[i % 6];
    slice.resize(std::size_t(want * decoder.channels()));
    const std::int64_t got = decoder.read(slice.data(), want);
    all.insert(all.end(), slice.begin(), slice.begin() + got * decoder.channels());
    if (got == 0) return all;
  }
}
