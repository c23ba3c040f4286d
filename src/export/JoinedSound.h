#pragma once

#include <string>
#include <vector>

#include "Progress.h"
#include "RecordingTimeline.h"

class TTimelineReader;

// The sound of an event of several recordings as one file that the rest of
// the export reads as it reads a single recording: the recordings on the
// event's time, the gaps silent, at one rate and channel count, as the
// player plays them. A 16-bit WAV (RF64 past 4 GiB) in a folder of its own
// under the system's temporary folder, named after the first recording;
// removed with the object. Throws TExportError (TExportCancelled once
// `progress` is cancelled).
class TJoinedSound {
 public:
  TJoinedSound(const TRecordingTimeline& timeline, TProgress& progress, double from, double to);
  ~TJoinedSound();
  TJoinedSound(const TJoinedSound&) = delete;
  TJoinedSound& operator=(const TJoinedSound&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  void Write(TTimelineReader& reader, TProgress& progress, double from, double to);

  std::string m_folder;
  std::string m_path;
};

// Whether the export must join: more than one recording, or a take of parts.
bool NeedsJoining(const TRecordingTimeline& timeline);
