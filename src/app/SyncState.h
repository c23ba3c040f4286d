#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One loaded photo. ShotTime counts days since 1899-12-30 00:00 (the
// fraction is the time of day); 0 when the photo has no readable time.
struct tpic {
  std::string FileName;
  double ShotTime = 0;
};

// Milliseconds per day of the date-time values.
inline constexpr double MsPerDay = 86400000.0;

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

  // The pair a synchronisation leaves.
  struct TPair {
    double TimeOrigin;
    std::int32_t TimeShift;
  };

  // "NOW selected same time": Photos[row] was taken at playback `position`.
  // Replaces the pair and switches following on; throws std::out_of_range
  // for a row without a photo, changing nothing.
  TPair Synchronise(std::size_t row, std::int32_t position);

  // Playback position to wall-clock date-time.
  double WorldTimeAt(std::int32_t position) const;

  // Playback position of Photos[index], ms. Kept in 64 bits: the difference
  // between a photo without a time (0) and a real origin is about 4e12 ms,
  // and a truncated value would seek to an arbitrary place.
  std::int64_t PhotoPosition(std::size_t index) const;

  // Index of the photo of the moment `time`: the latest photo taken at or
  // before it (among photos of the same time, the last in list order),
  // whatever the order of the list; the earliest photo when `time` is before
  // every one. Photos without a time (0) count as taken at that date. 0 for
  // an empty list (the caller checks it against Photos.size()).
  std::int32_t FindPhotoIndex(double time) const;
};
