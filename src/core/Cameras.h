#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How a camera's offset was set. A camera never set follows another
// ("same as") or the recording's clock; that is worked out, not stored.
// Detected: found by another means (matching the recording's sounds to the
// photos, say) and set through SetOffset. Moved: dragged along the timeline.
enum class TOffsetSource { None, Synchronised, Typed, RecordingClock, Detected, Moved };

// A photo of the camera tied to a playback position.
struct TSyncPoint {
  std::int64_t PhotoMs = 0;   // the photo's time on the camera's clock, ms
  std::int64_t Position = 0;  // playback position, ms
  std::string FileName;
};

// One camera of an event: make + model + body serial number.
struct TCamera {
  std::string Key;                          // "" for the photos without EXIF data
  std::string Name;                         // as the cameras panel shows it
  std::optional<std::int32_t> ZoneMinutes;  // the zone its photos carry
  TOffsetSource Source = TOffsetSource::None;
  // Camera clock + offset = recording clock, at AnchorMs of the camera's
  // clock; away from it the camera's clock runs Rate recording ms per ms.
  std::int64_t OffsetMs = 0;
  std::int64_t AnchorMs = 0;
  double Rate = 1.0;
  std::vector<TSyncPoint> Points;  // at most two

  double RatePpm() const { return (Rate - 1.0) * 1e6; }
};

// The cameras of an event and how each one's clock maps to the recording's.
// Times are ms since 1899-12-30 00:00 on the clock named (as the date-time
// values count them). No widgets; every member is plain data, so the event
// file stores it as it is.
class TCameraSet {
 public:
  // A second synchronisation this far from the first sets the rate.
  static constexpr std::int64_t RateSpanMs = 10 * 60 * 1000;
  static constexpr double MaxDriftPpm = 1000;

  std::vector<TCamera> Cameras;
  // The recording clock's time at playback position 0: from the recording
  // itself (RecordingClockKnown), or fixed by the first synchronisation.
  std::optional<std::int64_t> RecordingStartMs;
  bool RecordingClockKnown = false;
  // The start was guessed from the file's modification time and length.
  bool RecordingClockGuessed = false;
  // The zone of the recording clock's times (the machine's, at the start).
  std::optional<std::int32_t> RecordingZoneMinutes;

  // The camera of this key, added (named `name`) when not there yet.
  std::size_t Add(const std::string& key, const std::string& name,
                  std::optional<std::int32_t> zone);
  // -1 when no camera has the key.
  int Find(const std::string& key) const;

  // The mapping of a camera as it stands now: its own, the first set
  // camera's ("same as") or the recording's clock. False when there is
  // none yet.
  struct TMapping {
    std::int64_t OffsetMs = 0;
    std::int64_t AnchorMs = 0;
    double Rate = 1.0;
  };
  bool MappingOf(std::size_t camera, TMapping& mapping) const;
  // Index of the camera an unset camera follows: the first one set by
  // synchronising or typing; -1 for none.
  int Leader() const;

  // Playback position of a photo at `photoMs` on the camera's clock; none
  // while the camera has no mapping.
  std::optional<std::int64_t> PositionOf(std::size_t camera, std::int64_t photoMs) const;

  // "NOW selected same time" for a photo of the camera. A point at least
  // RateSpanMs from the camera's other point sets the rate as well; a nearer
  // one replaces the point. Throws TUserError, changing nothing, for a point
  // at the position or photo time of the other, or a drift beyond
  // MaxDriftPpm.
  void Synchronise(std::size_t camera, std::int64_t photoMs, std::int64_t position,
                   const std::string& fileName);
  // Removes one of the camera's points; with none left the camera is unset.
  void RemovePoint(std::size_t camera, std::size_t point);
  // Sets the offset outright (typed, or found by another means): no points,
  // no drift. Needs the recording clock fixed: throws TUserError otherwise.
  void SetOffset(std::size_t camera, std::int64_t offsetMs, TOffsetSource how);
  // Shifts the camera's mapping as it stands now (its own, or the one it
  // follows) by `deltaMs` of recording time, keeping its rate; its points no
  // longer hold and are dropped. Needs a mapping: false, changing nothing,
  // without one.
  bool MoveOffset(std::size_t camera, std::int64_t deltaMs);
  // Takes the recording's own start time (its clock's time at position 0).
  void SetRecordingStart(std::int64_t startMs, std::optional<std::int32_t> zone,
                         bool guessed = false);

  // "synchronised on IMG_1.JPG", "typed", "same as Canon EOS R6", "from the
  // recording's clock", "not set".
  std::string HowSet(std::size_t camera) const;

 private:
  // The offset of the recording clock for a camera of this zone.
  std::int64_t RecordingClockOffset(const TCamera& camera) const;
};

// "+0:01:23.450", "-1:02:03.004": an offset as the cameras panel shows it.
std::string FormatOffset(std::int64_t ms);
// The typed form back: an optional sign, hours, minutes and seconds with up
// to three decimals ("1:23.5" and "83" too, as minutes:seconds and seconds);
// none for anything else.
std::optional<std::int64_t> ParseOffset(const std::string& text);

// The key that groups photos by camera: make, model and serial.
std::string CameraKey(const std::string& make, const std::string& model, const std::string& serial);
// The name of a key CameraKey made.
std::string CameraNameOfKey(const std::string& key);
// The name shown for it: the model (with the make in front when the model
// does not start with it) and the serial.
std::string CameraName(const std::string& make, const std::string& model,
                       const std::string& serial);
