#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One recording of an event: the files of one take (a recorder splits a long
// take at a size limit), joined end to end sample-exact, and where the take
// starts on the event's time.
struct TTimelineRecording {
  std::vector<std::string> Files;
  std::int64_t StartMs = 0;
  bool operator==(const TTimelineRecording&) const = default;
};

// The recordings of an event on one time, in the order the user gave them.
// Where two overlap, the one that starts later plays.
struct TRecordingTimeline {
  std::vector<TTimelineRecording> Recordings;
  bool operator==(const TRecordingTimeline&) const = default;
};

// The files of the split take that `path` belongs to, itself among them, in
// order: STEM.EXT, STEM_0001.EXT, STEM_0002.EXT... (as field recorders name
// the parts) with the same folder and ending. `Missing` names the parts whose
// numbers are skipped between the first and the last found.
struct TTakeParts {
  std::vector<std::string> Files;
  std::vector<std::string> Missing;
};
TTakeParts FindTakeParts(const std::string& path);

// Whether `next` is the part of a take that follows `previous`.
bool FollowsInTake(const std::string& previous, const std::string& next);
// The parts of one take that lie between `previous` and `next` and are not
// given: empty when they follow each other or are of different takes.
std::vector<std::string> PartsBetween(const std::string& previous, const std::string& next);

// Opens and measures `files` (in the order given), joins the files that
// follow each other in one take, and places each recording: by the start
// time it carries (a Broadcast WAV's origination, a creation_time), relative
// to the first that carries one, with the gaps between them; otherwise right
// after the recording before it. The earliest starts at 0. A file that
// cannot be read, a part missing from a take and recordings that overlap
// are named in `Problems`; the rest is kept.
struct TOpenedTimeline {
  TRecordingTimeline Timeline;
  std::vector<std::string> Problems;
};
TOpenedTimeline OpenTimeline(const std::vector<std::string>& files);
