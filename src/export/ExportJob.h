#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingTimeline.h"
#include "XmpSidecar.h"

// What an export works from: the recording and, per photo, where it lies on
// the recording and how its camera's clock differs from the recording's.
// Plain data, so the window, the command line and the tests fill it alike.
struct TExportPhoto {
  std::string Path;             // the photo file
  std::string Camera;           // its camera's name; empty when unknown
  std::string CaptureTime;      // the date/time as read from the photo, "YYYY:MM:DD HH:MM:SS"
  std::string MappedTime;       // the same moment on the recording's clock
  std::int64_t PositionMs = 0;  // its moment in the recording; may lie outside it
  std::int64_t OffsetMs = 0;    // camera clock to recording clock, added to its dates
  // False when nothing places it (its camera has no offset, or it has no
  // capture time): it stays out of the video and the marks, its copy keeps
  // its dates, and the report names it.
  bool Placed = true;
  // The photo wrote the fraction of its second: its corrected time keeps
  // the milliseconds.
  bool SubSeconds = false;
  // The camera raw file of the same shot, copied with the photo; empty for
  // none. Last, with a default, so that lists of the fields above stay whole.
  std::string RawPath = {};
};

struct TExportJob {
  std::string Recording;
  std::vector<TExportPhoto> Photos;  // any order; the export orders them by position
  // An event of several recordings (or a take of parts), Recording first:
  // the sound is all of them on the event's time, and every position is on
  // that time. Empty for Recording alone.
  TRecordingTimeline Timeline = {};
};

// What to write; an empty path leaves that output out.
struct TExportOptions {
  std::string VideoPath;
  int VideoHeight = 1080;  // 1080 (1920x1080) or 720 (1280x720)
  std::string LabelsPath;  // Audacity label track
  std::string VttPath;     // WebVTT chapters
  std::string CsvPath;
  std::string PhotosDir;  // corrected copies of the photos
  // The copies keep their moment to the millisecond in SubSecTimeOriginal,
  // where the photo has that field to write it into.
  bool PhotoSubSeconds = false;
  std::string WebDir;  // the event as a web page: an audio slideshow
  // Each placed photo's corrected time into its XMP sidecar.
  bool XmpSidecars = false;
  TSidecarNaming SidecarNaming = TSidecarNaming::FullName;
  int DecodeWorkers = 0;  // threads decoding the video's photos; 0: one per core
};

// What went wrong with single photos (the export went on) and what was
// written.
struct TExportReport {
  std::vector<std::string> Problems;
  std::vector<std::string> Written;
};

// A failure that ends an export; the message is for the user (UTF-8).
class TExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The export was cancelled; nothing was left behind.
class TExportCancelled : public TExportError {
 public:
  TExportCancelled() : TExportError("The export was cancelled.") {}
};
