#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Cameras.h"
#include "DateTime.h"

// One loaded photo. ShotTime counts days since 1899-12-30 00:00 (the
// fraction is the time of day); 0 when the photo has no readable time.
struct tpic {
  tpic() = default;
  tpic(std::string fileName, double shotTime = 0, std::string cameraKey = {},
       std::optional<std::int32_t> zone = std::nullopt)
      : FileName(std::move(fileName)),
        ShotTime(shotTime),
        CameraKey(std::move(cameraKey)),
        ZoneMinutes(zone) {}

  std::string FileName;
  double ShotTime = 0;  // to the millisecond where the file holds sub-seconds
  // The camera that took it (TCameraSet key; "" for photos without EXIF
  // data) and the zone its time carries, if any.
  std::string CameraKey;
  std::optional<std::int32_t> ZoneMinutes;
  // The file wrote the fraction of its second (ShotTime holds it, even
  // when it is .000); without it the photo was taken within the second.
  bool SubSeconds = false;
  // The camera raw file of the same shot, shown through this JPEG; empty
  // for a photo of one file.
  std::string RawFile;
  // Heard at its own shutter: the moment of its onset on the camera's clock,
  // ms (as DateTimeToMs counts). It stands in for ShotTime wherever the
  // camera's mapping places the photo, so moving the camera moves it along.
  std::optional<std::int64_t> ShutterMs;

  bool operator==(const tpic&) const = default;
};

// The state that ties photos to the recording, and the arithmetic between
// the playback clock (ms from the start) and the wall clock of the photos.
// No widgets: the window owns one and the tests use it alone.
class TSyncState {
 public:
  // The wall-clock time is taken this far ahead of the playback position.
  static constexpr std::int32_t WorldTimeLeadMs = 250;

  std::vector<tpic> Photos;    // load order; never sorted
  double TimeOrigin = 0;       // ShotTime of the photo chosen at the last synchronisation
  std::int32_t TimeShift = 0;  // playback position tied to TimeOrigin, ms
  // Whether playback moves the photo list ("Photo list sync to track").
  bool Following = false;
  // Each camera's clock against the recording's. While the recording clock
  // is not fixed (no start time of its own, no synchronisation through the
  // cameras), every photo maps through TimeOrigin and TimeShift alone.
  TCameraSet Cameras;

  // The cameras map the photos (rather than the one pair).
  bool UsesCameras() const { return Cameras.RecordingStartMs.has_value(); }
  // Groups Photos by their CameraKey, adding the cameras not known yet
  // (named by `names`, key to name, where it has them).
  void GroupCameras(const std::vector<std::pair<std::string, std::string>>& names = {});
  // Index into Cameras of a photo's camera; -1 when not grouped.
  int CameraOf(std::size_t index) const;
  // Photos taken by the camera of index `camera`.
  std::size_t PhotoCount(std::size_t camera) const;

  // The pair a synchronisation leaves.
  struct TPair {
    double TimeOrigin;
    std::int32_t TimeShift;
  };

  // "NOW selected same time": Photos[row] was taken at playback `position`.
  // Replaces the pair, sets the offset of the photo's camera and switches
  // following on; throws std::out_of_range for a row without a photo and
  // TUserError for a synchronisation the camera refuses, changing nothing.
  TPair Synchronise(std::size_t row, std::int32_t position);

  // Playback position to wall-clock date-time.
  double WorldTimeAt(std::int32_t position) const;

  // Playback position of Photos[index], ms: through its camera's mapping
  // when the cameras map, else through the pair. Kept in 64 bits: the
  // difference between a photo without a time (0) and a real origin is
  // about 4e12 ms, and a truncated value would seek to an arbitrary place.
  std::int64_t PhotoPosition(std::size_t index) const;
  // Where its camera alone puts Photos[index], at its shutter or not.
  std::int64_t CameraPosition(std::size_t index) const;
  // Photos placed at their own shutter; ForgetShutterPlacements returns
  // them to their cameras' placement and says how many there were.
  std::size_t AtShutterCount() const;
  std::size_t AtShutterCount(std::size_t camera) const;  // of the camera of that index
  std::size_t ForgetShutterPlacements();

  // Puts Photos in time order: by PhotoPosition, ties by file name, stable.
  // Returns, for each new index, the index the photo had before.
  std::vector<std::size_t> SortPhotos();
  // With Photos in time order: the photo of the moment at playback
  // `position`, the last one whose position (less the wall-clock lead) is
  // reached, by binary search; the first photo when none is; 0 for none.
  std::int32_t FindPhotoAt(std::int64_t position) const;

  // Index of the photo of the moment `time`: the latest photo taken at or
  // before it (among photos of the same time, the last in list order),
  // whatever the order of the list; the earliest photo when `time` is before
  // every one. Photos without a time (0) count as taken at that date. 0 for
  // an empty list (the caller checks it against Photos.size()).
  std::int32_t FindPhotoIndex(double time) const;

 private:
  std::int64_t PositionOf(std::size_t index, bool atShutter) const;
};
