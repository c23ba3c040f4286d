#include "SyncState.h"

#include <algorithm>
#include <cmath>
#include <limits>

void TSyncState::GroupCameras(const std::vector<std::pair<std::string, std::string>>& names) {
  for (const tpic& photo : Photos) {
    if (Cameras.Find(photo.CameraKey) >= 0) continue;
    std::string name = CameraNameOfKey(photo.CameraKey);
    for (const auto& [key, known] : names)
      if (key == photo.CameraKey) name = known;
    Cameras.Add(photo.CameraKey, name, photo.ZoneMinutes);
  }
}

int TSyncState::CameraOf(std::size_t index) const {
  return Cameras.Find(Photos.at(index).CameraKey);
}

std::size_t TSyncState::PhotoCount(std::size_t camera) const {
  if (camera >= Cameras.Cameras.size()) return 0;
  return std::size_t(std::count_if(Photos.begin(), Photos.end(), [&](const tpic& p) {
    return p.CameraKey == Cameras.Cameras[camera].Key;
  }));
}

double TSyncState::WorldTimeAt(std::int32_t position) const {
  if (UsesCameras())
    return MsToDateTime(*Cameras.RecordingStartMs + std::int64_t{position} + WorldTimeLeadMs);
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
  const tpic& photo = Photos.at(row);
  const double origin = photo.ShotTime;
  if (CameraOf(row) < 0) GroupCameras();
  const std::string name = photo.FileName.substr(photo.FileName.find_last_of('/') + 1);
  // Refused synchronisations throw here, before anything has changed. A
  // photo heard at its shutter is tied by that moment: it stays where it
  // was put.
  Cameras.Synchronise(std::size_t(CameraOf(row)), photo.ShutterMs.value_or(DateTimeToMs(origin)),
                      position, name);
  TimeOrigin = origin;
  TimeShift = position;
  Following = true;
  return {TimeOrigin, TimeShift};
}

std::int64_t TSyncState::PhotoPosition(std::size_t index) const {
  return PositionOf(index, true);
}

std::int64_t TSyncState::CameraPosition(std::size_t index) const {
  return PositionOf(index, false);
}

std::int64_t TSyncState::PositionOf(std::size_t index, bool atShutter) const {
  if (UsesCameras()) {
    const int camera = CameraOf(index);
    if (camera >= 0) {
      const tpic& photo = Photos[index];
      const std::int64_t shot = DateTimeToMs(photo.ShotTime);
      const auto position = Cameras.PositionOf(std::size_t(camera),
                                               atShutter ? photo.ShutterMs.value_or(shot) : shot);
      if (position) return *position;
    }
  }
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

std::size_t TSyncState::AtShutterCount() const {
  return std::size_t(std::count_if(Photos.begin(), Photos.end(),
                                   [](const tpic& p) { return p.ShutterMs.has_value(); }));
}

std::size_t TSyncState::AtShutterCount(std::size_t camera) const {
  if (camera >= Cameras.Cameras.size()) return 0;
  const std::string& key = Cameras.Cameras[camera].Key;
  return std::size_t(std::count_if(Photos.begin(), Photos.end(), [&](const tpic& p) {
    return p.ShutterMs.has_value() && p.CameraKey == key;
  }));
}

std::size_t TSyncState::ForgetShutterPlacements() {
  const std::size_t count = AtShutterCount();
  for (tpic& photo : Photos) photo.ShutterMs.reset();
  return count;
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

std::vector<std::size_t> TSyncState::SortPhotos() {
  std::vector<std::int64_t> positions(Photos.size());
  for (std::size_t i = 0; i < Photos.size(); ++i) positions[i] = PhotoPosition(i);
  std::vector<std::size_t> order(Photos.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (positions[a] != positions[b]) return positions[a] < positions[b];
    return Photos[a].FileName < Photos[b].FileName;
  });
  std::vector<tpic> sorted;
  sorted.reserve(Photos.size());
  for (std::size_t i : order) sorted.push_back(std::move(Photos[i]));
  Photos = std::move(sorted);
  return order;
}

std::int32_t TSyncState::FindPhotoAt(std::int64_t position) const {
  // The photos' positions ascend; the first one past the moment ends the
  // reached run.
  std::size_t low = 0;
  std::size_t high = std::min<std::size_t>(Photos.size(), std::numeric_limits<std::int32_t>::max());
  const std::int64_t moment = position + WorldTimeLeadMs;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (PhotoPosition(mid) <= moment)
      low = mid + 1;
    else
      high = mid;
  }
  return low == 0 ? 0 : static_cast<std::int32_t>(low - 1);
}
