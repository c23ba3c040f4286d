#pragma once

// Conversions of the numbers read from a file into the int32 fields of the
// reader.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Rounds to the nearest integer, halves to the even neighbour; a value out of
// range is pinned to the nearest int32 (NaN gives 0) rather than failing.
inline std::int32_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  double r = std::round(v);  // halves away from zero
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return static_cast<std::int32_t>(r);
}

inline std::int32_t ClampToInt32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}
