#include "SyncState.h"

#include <algorithm>
#include <cmath>
#include <limits>

double TSyncState::WorldTimeAt(std::int32_t position) const {
  // 32-bit wrap-around, as the recording clock counts; unsigned arithmetic
  // keeps the wrap defined.
  const auto d = static_cast<std::int32_t>(static_cast<std::uint32_t>(position) -
                                           static_cast<std::uint32_t>(TimeShift) +
                                           static_cast<std::uint32_t>(WorldTimeLeadMs));
  // Extended precision for the division and the sum, rounded once at the end.
  const long double result =
      static_cast<long double>(TimeOrigin) + static_cast<long double>(d) / 86400000.0L;
  return static_cast<double>(result);
}

TSyncState::TPair TSyncState::Synchronise(std::size_t row, std::int32_t position) {
  const double origin = Photos.at(row).ShotTime;
  TimeOrigin = origin;
  TimeShift = position;
  Following = true;
  return {TimeOrigin, TimeShift};
}

std::int64_t TSyncState::PhotoPosition(std::size_t index) const {
  const double delta = Photos.at(index).ShotTime - TimeOrigin;
  // nearbyintl rounds in the current mode: ties to even.
  const long double ms = std::nearbyintl(static_cast<long double>(delta) * 86400000.0L);
  // Date-time values never come near these bounds; a non-finite or absurd
  // difference is clamped rather than converted with undefined behaviour.
  constexpr long double limit = 4.0e18L;
  std::int64_t whole;
  if (std::isnan(ms))
    whole = 0;
  else if (ms > limit)
    whole = static_cast<std::int64_t>(limit);
  else if (ms < -limit)
    whole = -static_cast<std::int64_t>(limit);
  else
    whole = static_cast<std::int64_t>(ms);
  return std::int64_t{TimeShift} + whole;
}

std::int32_t TSyncState::FindPhotoIndex(double time) const {
  // Folders list photos by name, not by time, and several cameras mix: the
  // whole list is searched, never cut short at the first later photo.
  std::int32_t reached = -1;
  std::int32_t earliest = -1;
  const std::size_t count =
      std::min<std::size_t>(Photos.size(), std::numeric_limits<std::int32_t>::max());
  for (std::size_t i = 0; i < count; ++i) {
    const double shot = Photos[i].ShotTime;
    const auto index = static_cast<std::int32_t>(i);
    // ">=": among photos of one time the last listed, so that a click on the
    // first of them and the follower agree on where their moment starts.
    if (shot <= time && (reached < 0 || shot >= Photos[std::size_t(reached)].ShotTime))
      reached = index;
    if (earliest < 0 || shot <= Photos[std::size_t(earliest)].ShotTime) earliest = index;
  }
  if (reached >= 0) return reached;
  return earliest >= 0 ? earliest : 0;
}
