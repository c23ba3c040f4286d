/*
 * Maps each camera's clock onto the recording's clock, and from there to a playback position, for
 * photos grouped by camera. MappingOf settles which offset, anchor and rate apply to a camera, and
 * PositionOf and MoveOffset build on its answer. Cameras that were set hold their own mapping;
 * unset ones have theirs worked out on each request, so setting or clearing one camera can move
 * others. Offsets are relative to RecordingStartMs, which must be fixed before an offset can be
 * typed or moved. The free functions at the end convert offsets and camera keys to and from text.
 */
#include "Cameras.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "UserError.h"

namespace {

// What to add to a time on the `from` clock to read the same instant on the `to` clock: to = 120
// and from = 60 give 60 * 60000 = 3600000 ms.
std::int64_t ZoneShiftMs(std::optional<std::int32_t> to, std::optional<std::int32_t> from) {
  // Times of two clocks are compared in UTC only where both name their zone.
  if (!to || !from) return 0;
  return std::int64_t(*to - *from) * 60000;
}

// A whole number of ppm, as the messages give a drift.
std::string Ppm(double ppm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", ppm);
  return text;
}

}  // namespace

// For a key already present the given name and zone are ignored, and the first ones stay.
std::size_t TCameraSet::Add(const std::string& key, const std::string& name,
                            std::optional<std::int32_t> zone) {
  const int found = Find(key);
  if (found >= 0) return std::size_t(found);
  TCamera camera;
  camera.Key = key;
  camera.Name = name;
  camera.ZoneMinutes = zone;
  Cameras.push_back(std::move(camera));
  return Cameras.size() - 1;
}

int TCameraSet::Find(const std::string& key) const {
  for (std::size_t i = 0; i < Cameras.size(); ++i)
    if (Cameras[i].Key == key) return int(i);
  return -1;
}

// The first in list order wins, not the latest one set. A camera with source RecordingClock is
// passed over.
int TCameraSet::Leader() const {
  for (std::size_t i = 0; i < Cameras.size(); ++i)
    if (Cameras[i].Source == TOffsetSource::Synchronised ||
        Cameras[i].Source == TOffsetSource::Typed || Cameras[i].Source == TOffsetSource::Detected ||
        Cameras[i].Source == TOffsetSource::Moved)
      return int(i);
  return -1;
}

std::int64_t TCameraSet::RecordingClockOffset(const TCamera& camera) const {
  return ZoneShiftMs(RecordingZoneMinutes, camera.ZoneMinutes);
}

// The camera's own mapping comes first, then the leader's, then the plain zone difference to the
// recording's clock. HowSet words its answer in the same order, so change both together.
bool TCameraSet::MappingOf(std::size_t camera, TMapping& mapping) const {
  if (!RecordingStartMs || camera >= Cameras.size()) return false;
  const TCamera& c = Cameras[camera];
  if (c.Source != TOffsetSource::None) {
    mapping = {c.OffsetMs, c.AnchorMs, c.Rate};
    return true;
  }
  const int leader = Leader();
  if (leader >= 0) {
    const TCamera& l = Cameras[std::size_t(leader)];
    const std::int64_t shift = ZoneShiftMs(l.ZoneMinutes, c.ZoneMinutes);
    // A time t on this camera's clock is t + shift on the leader's. The offset therefore grows by
    // the shift and the anchor falls by it, which leaves the distance to the anchor, and so the
    // drift, the same for the same instant.
    mapping = {l.OffsetMs + shift, l.AnchorMs - shift, l.Rate};
    return true;
  }
  if (RecordingClockKnown) {
    mapping = {RecordingClockOffset(c), 0, 1.0};
    return true;
  }
  return false;
}

std::optional<std::int64_t> TCameraSet::PositionOf(std::size_t camera, std::int64_t photoMs) const {
  TMapping m;
  if (!MappingOf(camera, m)) return std::nullopt;
  // Whole milliseconds stay exact; only the drift term is rounded, once.
  const long double drift =
      static_cast<long double>(photoMs - m.AnchorMs) * (static_cast<long double>(m.Rate) - 1.0L);
  // MappingOf fails without a RecordingStartMs, so the dereference holds here. A photo 600000 ms
  // past the anchor at rate 1.0001 gets 60 ms of drift.
  return photoMs + m.OffsetMs - *RecordingStartMs + std::llround(drift);
}

void TCameraSet::Synchronise(std::size_t camera, std::int64_t photoMs, std::int64_t position,
                             const std::string& fileName) {
  // Everything is worked out in locals, and the members are written after the last throw, so a
  // refused point leaves the set as it was.
  TCamera& c = Cameras.at(camera);
  const TSyncPoint point{photoMs, position, fileName};
  std::vector<TSyncPoint> points;
  double rate = 1.0;
  if (c.Source == TOffsetSource::Synchronised && !c.Points.empty()) {
    // The partner of the new point is the farther of the camera's points.
    const TSyncPoint* other = &c.Points.front();
    for (const TSyncPoint& p : c.Points)
      if (std::llabs(p.Position - position) > std::llabs(other->Position - position)) other = &p;
    if (other->Position == position && other->PhotoMs != photoMs)
      throw TUserError("\"" + other->FileName + "\" and \"" + fileName +
                       "\" cannot both be at this moment of the recording: they were taken at "
                       "different times");
    // With two points 12 minutes apart, a new one midway is 6 minutes from both: both give way to
    // it and the rate returns to 1.
    if (std::llabs(other->Position - position) < RateSpanMs) {
      points = {point};  // a correction of the same point
    } else {
      if (other->PhotoMs == photoMs)
        throw TUserError("\"" + other->FileName + "\" and \"" + fileName +
                         "\" were taken at the same time, so they cannot be at two moments of "
                         "the recording");
      // Recording ms per camera ms: 1000060 ms of playback between photos 1000000 ms apart give
      // 1.00006, a drift of 60 ppm. Photos in the opposite order to their positions give a
      // negative rate, which the limit below refuses.
      rate = double(position - other->Position) / double(photoMs - other->PhotoMs);
      if (!(std::abs((rate - 1.0) * 1e6) <= MaxDriftPpm))
        throw TUserError("These two synchronisations would make the clock of " + c.Name +
                         " drift by " + Ppm((rate - 1.0) * 1e6) + " ppm; more than " +
                         Ppm(MaxDriftPpm) + " ppm is taken for a mistake");
      points = {*other, point};
      // Ordered by position, because the front point becomes the anchor.
      if (points[1].Position < points[0].Position) std::swap(points[0], points[1]);
    }
  } else {
    points = {point};
  }
  // Without the recording's own start time, the first synchronisation fixes
  // the recording clock: that camera's clock, offset 0.
  if (!RecordingStartMs) RecordingStartMs = photoMs - position;
  c.Source = TOffsetSource::Synchronised;
  c.Points = std::move(points);
  c.Rate = rate;
  c.AnchorMs = c.Points.front().PhotoMs;
  // With start 1000000, position 5000 and photo time 1003000 the offset is 2000, and PositionOf
  // gives 1003000 + 2000 - 1000000 = 5000 back.
  c.OffsetMs = *RecordingStartMs + c.Points.front().Position - c.Points.front().PhotoMs;
}

// The remaining point becomes the anchor at rate 1, since one point can't give a drift.
// RecordingStartMs stays even when the last point goes.
void TCameraSet::RemovePoint(std::size_t camera, std::size_t point) {
  TCamera& c = Cameras.at(camera);
  if (point >= c.Points.size()) return;
  c.Points.erase(c.Points.begin() + std::ptrdiff_t(point));
  c.Rate = 1.0;
  if (c.Points.empty()) {
    c.Source = TOffsetSource::None;
    c.OffsetMs = 0;
    c.AnchorMs = 0;
    return;
  }
  const TSyncPoint& p = c.Points.front();
  c.AnchorMs = p.PhotoMs;
  c.OffsetMs = *RecordingStartMs + p.Position - p.PhotoMs;
}

void TCameraSet::SetOffset(std::size_t camera, std::int64_t offsetMs, TOffsetSource how) {
  TCamera& c = Cameras.at(camera);
  if (!RecordingStartMs)
    throw TUserError(
        "An offset needs the recording's clock: synchronise a camera first, or open a "
        "recording that carries its start time");
  c.Source = how;
  c.Points.clear();
  c.Rate = 1.0;
  // At rate 1 the drift term is zero, so the anchor has no effect.
  c.AnchorMs = 0;
  c.OffsetMs = offsetMs;
}

bool TCameraSet::MoveOffset(std::size_t camera, std::int64_t deltaMs) {
  TMapping mapping;
  if (!RecordingStartMs || !MappingOf(camera, mapping)) return false;
  TCamera& c = Cameras.at(camera);
  // The mapping was read above, before this line, because the new source makes MappingOf return
  // the camera's own fields. A former follower can now lead unset cameras itself.
  c.Source = TOffsetSource::Moved;
  c.Points.clear();
  c.Rate = mapping.Rate;
  c.AnchorMs = mapping.AnchorMs;
  c.OffsetMs = mapping.OffsetMs + deltaMs;
  return true;
}

void TCameraSet::SetRecordingStart(std::int64_t startMs, std::optional<std::int32_t> zone,
                                   bool guessed) {
  // Offsets already set are relative to the old start: they keep the
  // playback positions they give.
  const std::int64_t moved = RecordingStartMs ? startMs - *RecordingStartMs : 0;
  // Positions subtract the start, so a start going from 1000 to 4000 needs 3000 more in each
  // offset. Unset cameras store none, and those on the recording's clock are meant to follow it.
  for (TCamera& c : Cameras)
    if (c.Source != TOffsetSource::None && c.Source != TOffsetSource::RecordingClock)
      c.OffsetMs += moved;
  RecordingStartMs = startMs;
  RecordingZoneMinutes = zone;
  RecordingClockKnown = true;
  RecordingClockGuessed = guessed;
}

std::string TCameraSet::HowSet(std::size_t camera) const {
  const TCamera& c = Cameras.at(camera);
  switch (c.Source) {
    case TOffsetSource::Synchronised:
      if (c.Points.size() == 2)
        return "synchronised on " + c.Points[0].FileName + " and " + c.Points[1].FileName;
      return "synchronised on " + (c.Points.empty() ? std::string() : c.Points[0].FileName);
    case TOffsetSource::Typed:
      return "typed";
    case TOffsetSource::Detected:
      return "by shutter sounds";
    case TOffsetSource::Moved:
      return "moved on the timeline";
    case TOffsetSource::RecordingClock:
    case TOffsetSource::None:
      break;
  }
  const int leader = Leader();
  if (c.Source == TOffsetSource::None && leader >= 0)
    return "same as " + Cameras[std::size_t(leader)].Name;
  if (RecordingClockKnown)
    return RecordingClockGuessed ? "from the recording file's time (a guess)"
                                 : "from the recording's clock";
  return "not set";
}

std::string FormatOffset(std::int64_t ms) {
  const char sign = ms < 0 ? '-' : '+';
  // Adding 1 before negating keeps the lowest 64-bit value from overflowing.
  const std::uint64_t a = ms < 0 ? std::uint64_t(-(ms + 1)) + 1 : std::uint64_t(ms);
  char text[48];
  std::snprintf(
      text, sizeof text, "%c%llu:%02llu:%02llu.%03llu", sign,
      static_cast<unsigned long long>(a / 3600000), static_cast<unsigned long long>(a / 60000 % 60),
      static_cast<unsigned long long>(a / 1000 % 60), static_cast<unsigned long long>(a % 1000));
  return text;
}

std::optional<std::int64_t> ParseOffset(const std::string& typed) {
  std::string_view text = typed;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int sign = 1;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    sign = text.front() == '-' ? -1 : 1;
    text.remove_prefix(1);
  }
  // Up to three fields, hours:minutes:seconds, read from the right.
  std::int64_t fields[3] = {0, 0, 0};
  int count = 0;
  std::int64_t fraction = 0;
  std::size_t at = 0;
  while (true) {
    if (count == 3) return std::nullopt;
    std::size_t digits = 0;
    std::int64_t value = 0;
    // Nine digits at most keep the sums within 64 bits; a tenth is left unread and fails the
    // checks below.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 9) {
      value = value * 10 + (text[at] - '0');
      ++at;
      ++digits;
    }
    // Refuses empty text, "1:" and ".5" alike.
    if (digits == 0) return std::nullopt;
    fields[count++] = value;
    if (at == text.size()) break;
    if (text[at] == '.') {
      ++at;
      std::size_t places = 0;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9' && places < 3) {
        fraction = fraction * 10 + (text[at] - '0');
        ++at;
        ++places;
      }
      if (places == 0 || at != text.size()) return std::nullopt;
      // Pads to milliseconds: "5" becomes 500. A fourth decimal has already been refused.
      for (; places < 3; ++places) fraction *= 10;
      break;
    }
    if (text[at] != ':') return std::nullopt;
    ++at;
  }
  std::int64_t seconds = 0;
  for (int i = 0; i < count; ++i) {
    // Only the leading field may exceed its unit.
    if (i > 0 && fields[i] > 59) return std::nullopt;
    // "1:23.5" gives 1 * 60 + 23 = 83 seconds, then 83500 ms. "90:00" passes as 90 minutes, while
    // "1:75" does not.
    seconds = seconds * 60 + fields[i];
  }
  return sign * (seconds * 1000 + fraction);
}

// The control character keeps the fields apart, so "AB" with "C" and "A" with "BC" give different
// keys. CameraNameOfKey splits on it.
std::string CameraKey(const std::string& make, const std::string& model,
                      const std::string& serial) {
  if (make.empty() && model.empty() && serial.empty()) return {};
  return make + '\x1f' + model + '\x1f' + serial;
}

std::string CameraName(const std::string& make, const std::string& model,
                       const std::string& serial) {
  if (make.empty() && model.empty() && serial.empty()) return "No camera data";
  std::string name = model;
  // The comparison is case-sensitive and looks at the start of the model alone.
  if (!make.empty() && model.compare(0, make.size(), make) != 0)
    name = model.empty() ? make : make + ' ' + model;
  if (!serial.empty()) name += " #" + serial;
  return name;
}

std::string CameraNameOfKey(const std::string& key) {
  const std::size_t a = key.find('\x1f');
  const std::size_t b = a == std::string::npos ? std::string::npos : key.find('\x1f', a + 1);
  // A key of another form (an older file's, a test's) is its own name.
  if (b == std::string::npos) return key.empty() ? CameraName({}, {}, {}) : key;
  return CameraName(key.substr(0, a), key.substr(a + 1, b - a - 1), key.substr(b + 1));
}
